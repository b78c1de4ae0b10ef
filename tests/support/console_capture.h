// Collects every console and log line while alive, so tests can check the diagnostics
// a flow prints (and that no secret is among them). Warnings and errors still reach the
// test's output too. Only one capture may be alive at a time.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class ConsoleCapture {
public:
    ConsoleCapture()
    {
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(&ConsoleCapture::handle);
    }
    ~ConsoleCapture()
    {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
        s_previous = nullptr;
    }
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    QString all() const { return m_lines.join(QLatin1Char('\n')); }
    bool contains(const QString &line) const { return m_lines.contains(line); }
    void clear() { m_lines.clear(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_lines)
            s_lines->append(message);
        if (type != QtInfoMsg && s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList *s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_lines;
};
