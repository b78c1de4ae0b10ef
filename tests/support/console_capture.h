// Collects every console and log line while alive, so tests can check the diagnostics
// a flow prints (and that no secret is among them).
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class ConsoleCapture {
public:
    ConsoleCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&ConsoleCapture::handle);
    }
    ~ConsoleCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    QString all() const { return m_lines.join(QLatin1Char('\n')); }
    bool contains(const QString &line) const { return m_lines.contains(line); }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_lines)
            s_lines->append(message);
    }
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};
