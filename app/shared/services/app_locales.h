// The locales the language pickers offer, and the canonical form of locale codes.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>

struct SupportedLocale {
    QLocale locale;
    QString flag;           // the country's flag emoji
    QString languageName;   // the language's own name for itself
    QString countryName;    // the country's name in that language

    // Canonical language code, "_", canonical country code: "de_DE".
    QString code() const;
    // "Deutsch (Deutschland)"
    QString label() const;
};

class AppLocales {
public:
    AppLocales() = delete;

    // The 33 offered locales, in picker order.
    static const QList<SupportedLocale> &entries();
    static QList<QLocale> supportedLocales();
    // The first entry whose code is `code`.
    static std::optional<SupportedLocale> findByCode(QStringView code);

    // Deprecated codes replaced by their successors ("iw" -> "he", "DD" -> "DE"); letter case
    // normalised, since systems are not consistent about it.
    static QString canonicalLanguageCode(QStringView code);
    static QString canonicalCountryCode(QStringView code);
};
