// Every text the application shows, looked up by key in the built-in table.
#pragma once

#include <QLatin1StringView>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <span>

class QWidget;

// A value: the locale it was made for, nothing else that can change. Two instances whose
// locales share a language answer alike. Answers point into the constant table, so a
// lookup allocates nothing.
class AppLocalizations {
public:
    explicit AppLocalizations(QLocale locale);

    const QLocale &locale() const { return m_locale; }

    // The instance the root view has loaded for the current locale; nullptr before it has
    // loaded one (during start-up). `context` is the asking view; every view below the root
    // gets the same instance, and it follows every later load.
    static const AppLocalizations *of(const QWidget *context = nullptr);

    // The text of `key` in this language, else in English, else `key` itself (keys are
    // case-sensitive; placeholders such as {0} are left for the caller to replace).
    // Not QObject::tr: views call it as AppLocalizations::of(this)->tr(...).
    QString tr(QStringView key) const;
    // The same; a text that is no key comes back as this very string, without a copy.
    QString tr(const QString &key) const;

    // The language code a lookup uses: deprecated codes read as their successors
    // (iw -> he, mo -> ro, ...); anything else unchanged, case included.
    static QString canonicalLanguageCode(QStringView code);
    static QString canonicalLanguageCode(const QLocale &locale);

    // One accessor per key, named like the key (`delete` is delete_()), each answering
    // tr of its own key: QString cancel() const; ...
#include "l10n/app_localizations_accessors.inc"

private:
    QString textAt(int keyIndex) const;

    QLocale m_locale;
    // Derived once from m_locale: the table this instance reads (English where the
    // language has none), so a lookup does not inspect the locale again.
    int m_languageIndex;
};

// The text of `key` in the language on screen; `english` before any translation is loaded
// (during start-up). For code without a view, such as the state classes.
QString localizedText(QStringView key, const QString &english);

// Serves the languages of the offered locales and makes the instance for a locale.
class AppLocalizationsDelegate {
public:
    // The 23 language codes of the offered locales, in their fixed order.
    static std::span<const QLatin1StringView> servedLanguageCodes();

    static bool isSupported(const QLocale &locale);
    // Makes the instance for `locale` the one `AppLocalizations::of` answers. The instance
    // keeps its address across loads, so a view that holds it sees the new language.
    static const AppLocalizations &load(const QLocale &locale);
    static bool shouldReload() { return false; }
};
