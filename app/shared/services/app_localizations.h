// Every text the application shows, looked up by key in the built-in table.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

class QWidget;

class AppLocalizations {
public:
    explicit AppLocalizations(QLocale locale);

    const QLocale &locale() const { return m_locale; }

    // The instance the root view has loaded for the current locale; nullptr before it has
    // loaded one (during start-up). `context` is the asking view; every view below the root
    // gets the same instance.
    static const AppLocalizations *of(const QWidget *context = nullptr);

    // The text of `key` in this language, else in English, else `key` itself.
    // (Not QObject::tr: views call it as AppLocalizations::of(this)->tr(...).)
    QString tr(QStringView key) const;

    // One accessor per key follows here (generated), e.g. QString cancel() const;

private:
    QLocale m_locale;
};

// Serves the languages of the offered locales and makes the instance for a locale.
class AppLocalizationsDelegate {
public:
    static bool isSupported(const QLocale &locale);
    // Makes the instance for `locale` the one `AppLocalizations::of` answers.
    static const AppLocalizations &load(const QLocale &locale);
    static bool shouldReload() { return false; }
};
