// Reads HTTP/1.1 requests out of the bytes one connection delivers, in whatever pieces they
// arrive. Used by FakeServer, so also by penvira-devserver, which any local program can reach:
// the reader trusts nothing it is sent.
//
//     HttpRequestReader reader;
//     reader.append(socket->readAll());
//     while (reader.next() == HttpRequestReader::Result::Request)
//         handle(reader.takeRequest());
//     if (reader.failed()) answer reader.errorStatus() with reader.errorReason(), then close.
//
// Sizes are plain unsigned numbers read with a cap: a request (head and body as sent) past
// `maxRequestBytes` gets 413, a head past `maxHeadBytes` 431, anything malformed 400. After an
// error the reader takes nothing more: the connection is to be closed.
#pragma once

#include "support/fake_server.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class HttpRequestReader {
public:
    static constexpr qsizetype maxRequestBytes = 16 * 1024 * 1024;
    static constexpr qsizetype maxHeadBytes = 64 * 1024;

    enum class Result { NeedMore, Request, Error };

    void append(QByteArrayView bytes);
    // Reads on from where the last call stopped. Request: one is complete (takeRequest);
    // NeedMore: the bytes so far end inside a request (or there are none); Error: see above.
    Result next();
    FakeRequest takeRequest();

    bool failed() const { return m_errorStatus != 0; }
    int errorStatus() const { return m_errorStatus; }
    const QString &errorReason() const { return m_errorReason; }
    // Bytes appended but not yet part of a request that was taken.
    qsizetype pendingBytes() const { return m_buffer.size(); }
    // Still in the head of the next request (or before its first byte), not in a body.
    bool readingHead() const { return m_phase == Phase::Head; }

private:
    enum class Phase { Head, FixedBody, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    Result fail(int status, QString reason);
    Result readHead();
    Result readChunkSize();
    Result readTrailer();
    // The next CRLF-ended line from m_pos, without its CRLF; nothing while it has not arrived.
    std::optional<QByteArrayView> line(qsizetype longest);
    bool overLimit() const { return m_pos > maxRequestBytes; }

    QByteArray m_buffer;        // from the start of the request being read
    qsizetype m_pos = 0;        // how far into m_buffer the request has been read
    qsizetype m_searchedTo = 0; // where the search for the end of the head goes on
    Phase m_phase = Phase::Head;
    qsizetype m_remaining = 0;  // body or chunk bytes still to come
    FakeRequest m_request;
    int m_errorStatus = 0;
    QString m_errorReason;
};
