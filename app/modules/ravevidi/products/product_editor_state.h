// The state of the six-step product editor: the step on screen, the variants the steps edit in
// place, the publication status, the fields marked invalid, and the save request.
//
// The steps keep nothing of their own: each field reads its variant when it is built and
// writes every edit straight back through `editVariant`. `changed` asks the editor to draw the
// current step again (a "redraw"); plain typing does not send it.
//
// A save reports through signals, in order: `savingChanged(true)` before the request,
// `savingChanged(false)` when the answer is in, then `saved` (the editor closes) or a `notice`
// with the failure (the editor stays as it was). Without a session token it only asks for the
// authentication sheet.
#pragma once

#include "modules/ravevidi/products/variant_drafts.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class ProductEditorState final : public QObject {
    Q_OBJECT

public:
    // A new product without `variants`; an existing one with its variants, `publish_status` and id.
    explicit ProductEditorState(VariantDrafts::Variants variants = {}, std::optional<QString> publishStatus = {},
                                std::optional<qint64> productId = {}, QObject *parent = nullptr);

    int _currentStep = 1;
    QString _publishStatus = QStringLiteral("draft");
    QSet<QString> _invalidFields;
    const std::optional<qint64> productId;

    const VariantDrafts::Variants &variants() const { return _variants; }
    qsizetype variantCount() const { return _variants.size(); }
    const QJsonObject &variant(qsizetype index) const { return _variants.at(index); }
    // A stable handle of the variant at `index`, valid while it exists (for work that outlives a
    // redraw, such as a picture being picked); -1 for an index outside the list.
    qint64 variantHandle(qsizetype index) const;
    qsizetype indexOfHandle(qint64 handle) const;

    // Changes the variant at `index`; `redraw` sends `changed`.
    void editVariant(qsizetype index, const std::function<void(QJsonObject &)> &change, bool redraw = false);
    // A nested record (`nutrition`, `shipping`, ...) of the variant at `index`.
    void editNested(qsizetype index, const QString &key, const std::function<void(QJsonObject &)> &change,
                    bool redraw = false);
    void addVariant();
    void removeVariant(qsizetype index);

    // --- the frame ---
    void previous();
    // Continue, or on the last step the save.
    void advance();
    // Empties the invalid fields and answers true: the shipping step accepts every input.
    bool _isStep5Valid();
    // Removes "deliveryTime" from the invalid fields (with a redraw) when it is there.
    void _clearValidationError();
    void setPublishStatus(const QString &status);
    // Whether the merchant changed anything since the editor opened (typing a text and
    // deleting it again is no change).
    bool hasEdits() const { return _variants != m_opened || _publishStatus != m_openedStatus; }

    // --- saving ---
    QCoro::Task<void> _saveProduct();
    bool isSaving() const { return m_saving; }
    QJsonObject saveBody() const;

signals:
    void changed();
    void notice(NotificationType type, const QString &message);
    // The validation sheet: a title, a message and whether it is about signing in.
    void validationRequested(const QString &title, const QString &message);
    void savingChanged(bool saving);
    // The backend took the product; `publishStatus` as it was sent.
    void saved(const QString &publishStatus);

private:
    VariantDrafts::Variants _variants;
    VariantDrafts::Variants m_opened;
    QString m_openedStatus;
    QList<qint64> m_handles;
    qint64 m_nextHandle = 0;
    bool m_saving = false;
};
