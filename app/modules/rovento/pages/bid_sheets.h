// The sheets of a bid on the map: the capacity confirmation, the section list, the price entry
// (with its cents fields) and the split-order sheet. Each is the content of a bottom sheet and
// reads what it shows from the map's state or from the values it was made with.
#pragma once

#include "modules/rovento/map/maps_page_state.h"
#include "shared/widgets/text_input_formatter.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLineEdit;
class VelkaroButton;
class VelkaroText;
class VelkaroTextField;
class VelkaroValueSlider;

// Digits typed fill the amount from the right, as cents; the caret goes to the end.
class CentsInputFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override;
};

// One cents field: reports the amount on every edit; given a new amount by its parent (the
// slider) it shows it, caret at the end, unless that is what it already shows.
class PriceInputField final : public QWidget {
    Q_OBJECT

public:
    PriceInputField(qint64 cents, qreal fontSize, std::function<void(qint64)> onChanged, QWidget *parent = nullptr);
    void setCents(qint64 cents);
    qint64 cents() const { return _currentCents; }
    QLineEdit *lineEdit() const;

private:
    void _handleInput(const QString &text);

    VelkaroTextField *m_field = nullptr;
    qint64 _currentCents = 0;
    std::function<void(qint64)> m_onChanged;
};

class CapacitySheet final : public QWidget {
    Q_OBJECT

public:
    CapacitySheet(RoventoMapsPageState *state, std::function<void()> onContinue, std::function<void()> onOtherSection,
                  QWidget *parent = nullptr);
    QStringList shownTexts() const;
    VelkaroButton *continueButton() const { return m_continue; }
    VelkaroButton *otherSectionButton() const { return m_other; }

private:
    VelkaroButton *m_continue = nullptr;
    VelkaroButton *m_other = nullptr;
};

class SectionSheet final : public QWidget {
    Q_OBJECT

public:
    SectionSheet(RoventoMapsPageState *state, std::function<void(int)> onSection, QWidget *parent = nullptr);
    QList<QWidget *> rows() const { return m_rows; }

private:
    QList<QWidget *> m_rows;
};

class PriceInputSheet final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        double currentToPickupKm = 0;
        double pickupToDeliveryKm = 0;
        bool requiresCleaningCertificate = false;
        QString initialPriceMode;
        // Called once with a valid input; the sheet then closes.
        std::function<void(qint64 priceCents, qint64 cleaningCents, const QString &priceMode)> onSubmit;
    };
    explicit PriceInputSheet(Inputs inputs, QWidget *parent = nullptr);

    QString _priceMode;
    qint64 _priceCents = 100;
    qint64 _cleaningCents = 0;

    void setMode(const QString &mode);
    void submit();
    PriceInputField *priceField() const { return m_price; }
    PriceInputField *cleaningField() const { return m_cleaning; }
    VelkaroValueSlider *slider() const { return m_slider; }
    VelkaroButton *submitButton() const { return m_submit; }
    QString totalText() const;

private:
    void refresh();

    Inputs m_inputs;
    bool m_submitted = false;
    PriceInputField *m_price = nullptr;
    PriceInputField *m_cleaning = nullptr;
    VelkaroValueSlider *m_slider = nullptr;
    VelkaroButton *m_submit = nullptr;
    VelkaroButton *m_totalMode = nullptr;
    VelkaroButton *m_distanceMode = nullptr;
    VelkaroText *m_suffix = nullptr;
    VelkaroText *m_total = nullptr;
    QWidget *m_sliderHolder = nullptr;
};

class SplitBidSheet final : public QWidget {
    Q_OBJECT

public:
    explicit SplitBidSheet(const RoventoMapsPageState::SplitBid &bid, QWidget *parent = nullptr);
    QString title() const;

private:
    QString m_title;
};
