// The avatar of a conversation partner: what the profile look-up found about them, and the
// rules that turn it into a picture address, the text of an SVG avatar, or initials.
#pragma once

#include "modules/ravevidi/records/ravevidi_profile_record.h"
#include "shared/messages/chat_partner_record.h"

#include <QString>
#include <optional>

// One entry of the page's profile cache.
struct ConversationProfile {
    enum class Found { Driver, Ravevidi, Nothing };
    Found found = Found::Nothing;
    bool isRavevidi = false;
    std::optional<QString> profilePic;    // converted (`_convertToGcsUrl`); none when empty
    std::optional<QString> ravevidiLogo;
    QString firstName;
    QString lastName;

    static ConversationProfile fromDriver(const ChatPartnerRecord &driver);
    static ConversationProfile fromRavevidi(const RavevidiProfileRecord &profile);

    // The partner's role as the look-up found it: "driver" from the driver table, "ravevidi"
    // for a business profile; nothing otherwise.
    std::optional<QString> role() const;
};

namespace ConversationAvatars {

// The public address of the storage bucket's profile-image folder, ending in "/".
QString profileImageFolder();

// The absolute address of a stored picture reference: a path under "/uploads/" (or holding
// "/uploads/profile-images/") becomes the storage folder + its file name, an "http…" address
// stays, a bare file name goes into the storage folder. SVG markup and "data:" references
// stay as they are (they are drawn, not fetched); empty stays empty.
QString _convertToGcsUrl(const QString &reference);

// The picture reference to draw for an entry: the logo of a business that has one, else the
// profile picture; nothing for no entry or neither.
std::optional<QString> avatarSource(const ConversationProfile *entry);

// Initials: first and last name's first letters, else the first name's, else the name's,
// else "U"; upper case.
QString _getInitials(const QString &name, const QString &firstName, const QString &lastName);
// The name's first letter in upper case, "U" for an empty name.
QString firstLetter(const QString &name);
// The text of the first `text` element of SVG markup, else the name's first letter.
QString svgAvatarText(const QString &markup, const QString &name);

// How a picture reference is drawn.
struct AvatarLook {
    enum class Kind { Fallback, SvgText, Image };
    Kind kind = Kind::Fallback;
    QString text;      // SvgText: the tile's text; Fallback: the letter
    QString url;       // Image: the address to load (the fallback letter while it loads or fails)
    bool spinnerWhileLoading = false;   // absolute addresses show a spinner while they load
};
AvatarLook lookFor(const QString &reference, const QString &name);

} // namespace ConversationAvatars
