// The profile summary near the top of the account page: the business logo (a tap opens the logo
// sheet), the business name, the merchant's name, the handle and the "Active" badge.
#include "modules/ravevidi/account/account_icons.h"
#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/profile_image_view.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor activeGreen(0xFF34C759u);

// The logo's circle with the camera badge on its edge.
class LogoCircle final : public QWidget {
public:
    explicit LogoCircle(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(88, 88);
    }

    void setReference(const QString &reference)
    {
        const QString logo = reference.trimmed();
        if (m_image && logo == m_reference)
            return;
        m_reference = logo;
        delete m_image;
        ProfileImageView::Look look;
        look.fallbackIconSize = 36;
        m_image = new ProfileImageView(logo, look, this);
        m_image->setObjectName(u"profileSummaryLogo"_s);
        m_image->lower();
        m_image->show();
    }
    ProfileImageView *image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool light = VelkaroTheme::isLight(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(light ? QColor(0xFFF2F2F2u) : QColor(0xFF1F1F1Fu));
        painter.drawEllipse(rect());
    }

private:
    QString m_reference;
    QPointer<ProfileImageView> m_image;
};

// Drawn over the circle's lower right edge.
class CameraBadge final : public QWidget {
public:
    explicit CameraBadge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(26, 26);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VelkaroTheme::surfaceColor(this), 2));
        painter.setBrush(VelkaroTheme::inkAt(this, 1));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        paintIcon(painter, rect(), AccountIcons::cameraAlt, 12, VelkaroTheme::surfaceColor(this));
    }
};

// The "Active" pill: a green dot and the word on pale green.
class ActiveBadge final : public QWidget {
public:
    explicit ActiveBadge(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"activeBadge"_s);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(6);
        auto *dot = new QWidget(this);
        dot->setFixedSize(6, 6);
        dot->setStyleSheet(u"background: %1; border-radius: 3px;"_s.arg(activeGreen.name()));
        m_label = new VelkaroText(QString(), [](const QWidget *) { return VelkaroTextStyle{13, 600, 0, activeGreen}; },
                                  this);
        row->addWidget(dot, 0, Qt::AlignVCenter);
        row->addWidget(m_label);
    }
    void setText(const QString &text) { m_label->setText(text); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::withAlpha(activeGreen, 0.1));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    VelkaroText *m_label;
};

class ProfileSummarySection final : public QWidget {
public:
    explicit ProfileSummarySection(RavevidiAccountPage &page)
        : m_page(&page)
    {
        setObjectName(u"profileSummary"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 8);
        column->setSpacing(6);

        auto *logoBox = new QWidget(this);
        logoBox->setFixedSize(88, 88);
        m_circle = new LogoCircle(logoBox);
        auto *badge = new CameraBadge(logoBox);
        badge->move(88 - 26, 88 - 26);
        m_logoTap = new VelkaroTap(logoBox, this);
        m_logoTap->setObjectName(u"profileSummaryLogoTap"_s);
        m_logoTap->setOnTap([this] {
            if (m_page)
                m_page->showProfilePictureSheet();
        });
        column->addWidget(m_logoTap, 0, Qt::AlignHCenter);
        column->addSpacing(8);

        m_businessName = new VelkaroText(QString(), [](const QWidget *context) {
            return VelkaroTextStyle{22, 700, -0.3, VelkaroTheme::inkAt(context, 1)};
        }, this);
        m_businessName->setObjectName(u"profileSummaryBusinessName"_s);
        m_fullName = AccountRows::text(QString(), 15, 400, 0.5, this);
        m_fullName->setObjectName(u"profileSummaryFullName"_s);
        m_handle = AccountRows::text(QString(), 13, 400, 0.4, this);
        m_handle->setObjectName(u"profileSummaryHandle"_s);
        for (VelkaroText *text : {m_businessName, m_fullName, m_handle}) {
            text->setAlignment(Qt::AlignCenter);
            column->addWidget(text, 0, Qt::AlignHCenter);
        }
        column->addSpacing(6);
        m_active = new ActiveBadge(this);
        column->addWidget(m_active, 0, Qt::AlignHCenter);

        connect(page.state(), &RavevidiAccountPageState::changed, this, &ProfileSummarySection::refresh);
        refresh();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            refresh();
        QWidget::changeEvent(event);
    }

private:
    void refresh()
    {
        if (!m_page || !m_page->state()->_userData)
            return;
        const RavevidiAccountDataRecord &profile = *m_page->state()->_userData;
        m_circle->setReference(profile.textOr(u"profilePic"));
        const QString business = profile.textOr(u"ravevidiName").trimmed();
        m_businessName->setText(business);
        m_businessName->setVisible(!business.isEmpty());
        const QString fullName = (profile.textOr(u"firstname") + u' ' + profile.textOr(u"lastname")).trimmed();
        m_fullName->setText(fullName);
        m_fullName->setVisible(!fullName.isEmpty());
        const std::optional<QString> username = profile.text(u"username");
        const std::optional<QString> email = profile.text(u"email");
        m_handle->setText(username ? u'@' + *username : email.value_or(QString()));
        m_handle->setVisible(username || email);
        m_active->setText(localizedText(u"active", u"Active"_s));
    }

    QPointer<RavevidiAccountPage> m_page;
    LogoCircle *m_circle;
    VelkaroTap *m_logoTap;
    VelkaroText *m_businessName;
    VelkaroText *m_fullName;
    VelkaroText *m_handle;
    ActiveBadge *m_active;
};

const AccountSectionRegistration summary(AccountSection::profileSummary, [](RavevidiAccountPage &page) -> QWidget * {
    return new ProfileSummarySection(page);
});

} // namespace
