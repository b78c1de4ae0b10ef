/*
 * Builds a page with a centred title and a back and a continue button, and passes each press to
 * the callback it was given. The step 6 page adds only its fixed title.
 */
#include "auth/pages/driver_registration/driver_capture_stand_ins.h"

#include "auth/auth_widgets.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

DriverCaptureStandIn::DriverCaptureStandIn(QString title, DriverRegistrationRecord record, std::function<void()> next,
                                           std::function<void()> back, QWidget *parent)
    : AppView(parent), initialData(std::move(record)), onNext(std::move(next)), onBack(std::move(back))
{
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    // This stretch and the one after the title share the spare height, which centres the title and
    // keeps the button row at the bottom.
    layout->addStretch();
    m_title = new VelkaroText(title, VelkaroText::inkStyle(22, 700), this);
    m_title->setObjectName(QStringLiteral("standInTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    layout->addStretch();
    auto *row = new QHBoxLayout;
    auto *backButton = VelkaroButton::icon(AuthIcons::chevronLeft, [this] {
        // A page may be given no callback, and calling an empty std::function throws, so both
        // buttons test theirs at the moment of the press.
        if (onBack)
            onBack();
    }, this, false, 52);
    backButton->setObjectName(QStringLiteral("backButton"));
    auto *continueButton = new VelkaroButton(translated(u"continueAction", QStringLiteral("Continue Action")), [this] {
        if (onNext)
            onNext();
    }, this);
    continueButton->setObjectName(QStringLiteral("continueButton"));
    continueButton->setButtonWidth(VelkaroButton::fullWidth);
    continueButton->setButtonHeight(48);
    row->addWidget(backButton);
    // Stretch 1 gives the continue button the width that the back button leaves.
    row->addWidget(continueButton, 1);
    layout->addLayout(row);
}

DriverStep6FaceVerification::DriverStep6FaceVerification(DriverRegistrationRecord record, std::function<void()> next,
                                                         std::function<void()> back, QWidget *parent)
    : DriverCaptureStandIn(QStringLiteral("Face Verification"), std::move(record), std::move(next), std::move(back), parent)
{
}
