// The small views of the merchant registration: the frame of each page, the summary rows, the
// code boxes, the country button, the availability mark, the terms box, and the three pickers
// (country, business size, date of birth) shown in sheets.
#pragma once

#include "auth/pages/register_form.h"
#include "shared/widgets/velkaro_icons.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class VelkaroText;

// One page: the icon box (52, corners 14), title (28, 700), subtitle (14, ink at 0.4), then the
// page's content, in a scroll area 32 in from the sides.
class RegisterStepPage final : public QWidget {
public:
    RegisterStepPage(VelkaroIcon icon, const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    QVBoxLayout *content() const { return m_content; }
    VelkaroText *subtitle() const { return m_subtitle; }

private:
    QVBoxLayout *m_content;
    VelkaroText *m_subtitle;
};

// A row of the review: icon, label, and the value at the right, cut with "…" when too long.
class RegisterSummaryRow final : public QWidget {
public:
    RegisterSummaryRow(VelkaroIcon icon, const QString &label, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const;

private:
    VelkaroText *m_value;
};

// One box of the code (40 × 50, corners 10): a digit, brighter while it is the active box.
class RegisterCodeBox final : public QWidget {
public:
    explicit RegisterCodeBox(QWidget *parent = nullptr);
    void setDigit(const QString &digit, bool active);
    QString digit() const { return m_digit; }
    bool isActive() const { return m_active; }
    QSize sizeHint() const override { return {40, 50}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_digit;
    bool m_active = false;
};

// The spinner, the green check or the red cross inside the user-name and e-mail fields.
class AvailabilityMark final : public QWidget {
public:
    explicit AvailabilityMark(QWidget *parent = nullptr);
    void setStatus(bool checking, std::optional<bool> available);
    bool isChecking() const { return m_checking; }
    std::optional<bool> available() const { return m_available; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool m_checking = false;
    std::optional<bool> m_available;
    int m_timer = 0;
    qreal m_phase = 0;
};

// The terms check box (24, corners 6).
class TermsCheckBox final : public QWidget {
public:
    explicit TermsCheckBox(QWidget *parent = nullptr);
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_checked = false;
};

// The four pages side by side; a change of page slides the strip (300 ms, ease-in-out). Only
// the page shown takes input.
class RegisterPageStrip final : public QWidget {
public:
    explicit RegisterPageStrip(QWidget *parent = nullptr);
    void addPage(QWidget *page);
    void setCurrentIndex(int index);
    int currentIndex() const { return m_index; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QList<QWidget *> m_pages;
    int m_index = 0;
    qreal m_offset = 0;   // in pages
    class QVariantAnimation *m_slide;
};

// The flag and "(+1)" of the phone country, with a chevron; `onTap` opens the picker.
QWidget *countryPickerButton(const RegisterCountry &country, std::function<void()> onTap, QWidget *parent);

// The picker sheets' contents. Each calls `onSelected` with the choice and closes its sheet.
QWidget *countryPickerSheet(const RegisterCountry &selected, int windowHeight,
                            std::function<void(const RegisterCountry &)> onSelected);
QWidget *businessSizePickerSheet(const QString &selected, std::function<void(const QString &)> onSelected);
QWidget *birthdatePickerSheet(const QDate &initial, const QDate &minimum, const QDate &maximum,
                              std::function<void(const QDate &)> onSelected);
