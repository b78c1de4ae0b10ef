// The small sheets the order details open: what was cleaned (the whole truck or the order's
// section), camera or photo library for the certificate, the certificate viewer, the issue
// kinds to report and the accident confirmation. Each closes with the driver's choice as its
// value (none when dismissed); the orders page decides what follows.
#pragma once

#include "modules/rovento/orders/order_details_rules.h"

#include <QCoroTask>
#include <QWidget>

class VelkaroButton;
class ZoomImageViewer;
class QStackedLayout;

class CleaningScopeSheet final : public QWidget {
    Q_OBJECT

public:
    // Closes with "full_truck" or with `sectionName`.
    CleaningScopeSheet(const QString &sectionName, bool isLight, QWidget *parent = nullptr);
    static inline const QString fullTruck = QStringLiteral("full_truck");
};

class CertificateSourceSheet final : public QWidget {
    Q_OBJECT

public:
    // Closes with `cameraResult` or `libraryResult`.
    explicit CertificateSourceSheet(bool isLight, QWidget *parent = nullptr);
    static inline const QString cameraResult = QStringLiteral("camera");
    static inline const QString libraryResult = QStringLiteral("library");
};

// The stored certificate, loaded through the media loader from the address the backend gave,
// zoomable between 0.5 and 4 times; a failure view when it cannot be loaded.
class CertificateViewerSheet final : public QWidget {
    Q_OBJECT

public:
    CertificateViewerSheet(const QString &storedUrl, bool isLight, QWidget *parent = nullptr);
    ZoomImageViewer *viewer() const { return m_viewer; }
    // 0 loading, 1 the picture, 2 the failure view.
    int shownPage() const;

signals:
    void loaded(bool ok);

private:
    QCoro::Task<void> load(QString url);
    ZoomImageViewer *m_viewer;
    QStackedLayout *m_pages;
};

class ReportIssueSheet final : public QWidget {
    Q_OBJECT

public:
    // Closes with the tapped kind's index into `kinds`.
    ReportIssueSheet(const QString &orderIdText, const QList<OrderDetailsRules::IssueKind> &kinds, bool isLight,
                     QWidget *parent = nullptr);
};

class TruckAccidentSheet final : public QWidget {
    Q_OBJECT

public:
    static inline const QString confirmResult = QStringLiteral("confirmAccident");
    TruckAccidentSheet(const QString &orderIdText, bool isLight, QWidget *parent = nullptr);
    VelkaroButton *confirmButton() const { return m_confirm; }
    VelkaroButton *cancelButton() const { return m_cancel; }

private:
    VelkaroButton *m_confirm;
    VelkaroButton *m_cancel;
};
