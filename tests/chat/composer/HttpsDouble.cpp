/*
 * Makes a throwaway certificate, serves HTTPS with it and adds it to Qt's default TLS
 * configuration, which the destructor puts back. Each accepted socket collects its bytes in a
 * buffer of its own until a whole request has arrived; read then logs the request, takes the next
 * queued answer and closes the connection. Everything is driven by signals, so the thread's event
 * loop has to run for a request to be served.
 */
#include "HttpsDouble.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace {

// Gives an OpenSSL writer a memory BIO and returns what it wrote. If the writer fails the result
// is empty, which gives a null certificate or key, and the constructor throws on those.
QByteArray pemOf(const std::function<int(BIO *)> &write)
{
    BIO *bio = BIO_new(BIO_s_mem());
    QByteArray pem;
    if (write(bio) == 1) {
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        // Copies the bytes, because data points into memory that BIO_free releases.
        pem = QByteArray(data, int(size));
    }
    BIO_free(bio);
    return pem;
}

// A P-256 key and a certificate for 127.0.0.1 and localhost, valid for a day, signed by itself.
std::pair<QSslCertificate, QSslKey> selfSignedCertificate()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *certificate = X509_new();
    if (!key || !certificate)
        throw std::runtime_error("the test certificate could not be made");
    // The field counts from zero, so 2 means X.509 version 3, the version that allows the
    // extension added below.
    X509_set_version(certificate, 2);
    // The mask keeps the serial number positive and within 31 bits, so it fits a long of any size.
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), long(QDateTime::currentSecsSinceEpoch() & 0x7fffffff));
    // Starting an hour in the past keeps the certificate valid even if the clock is set back a
    // little.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // TLS clients compare the host in the URL with these names. The IP entry is the one that
    // base() relies on.
    X509_EXTENSION *names = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    X509_add_ext(certificate, names, -1);
    X509_EXTENSION_free(names);
    // Comes last because the signature covers all the fields set above; a later change would make
    // it invalid.
    X509_sign(certificate, key, EVP_sha256());

    const QByteArray certificatePem = pemOf([certificate](BIO *bio) { return PEM_write_bio_X509(bio, certificate); });
    const QByteArray keyPem = pemOf(
        [key](BIO *bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(certificate);
    EVP_PKEY_free(key);
    return {QSslCertificate(certificatePem, QSsl::Pem), QSslKey(keyPem, QSsl::Ec, QSsl::Pem)};
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 307:
        return "Temporary Redirect";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

HttpsDouble::HttpsDouble()
    : m_server(std::make_unique<QSslServer>()), m_previousDefault(QSslConfiguration::defaultConfiguration())
{
    const auto [certificate, key] = selfSignedCertificate();
    if (certificate.isNull() || key.isNull())
        throw std::runtime_error("the test certificate could not be read");

    QSslConfiguration server = QSslConfiguration::defaultConfiguration();
    server.setLocalCertificate(certificate);
    server.setPrivateKey(key);
    server.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(server);
    // For a QSslServer this signal comes after the TLS handshake, so accept gets sockets that are
    // ready for decrypted data.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpsDouble::accept);
    // Port 0 lets the system choose a free port, which base() then reads back.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the HTTPS double could not listen");

    // This process, and only it, trusts the certificate while the double runs.
    QSslConfiguration trusting = m_previousDefault;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
}

HttpsDouble::~HttpsDouble()
{
    QSslConfiguration::setDefaultConfiguration(m_previousDefault);
    // keys() returns a separate list, which matters because abort can raise disconnected, and that
    // handler removes the socket from m_buffers during the loop.
    for (QTcpSocket *socket : m_buffers.keys())
        socket->abort();
}

QUrl HttpsDouble::base() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(m_server->serverPort()));
}

void HttpsDouble::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void HttpsDouble::read(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // A request may arrive in several pieces; the buffer keeps what has come so far and the next
    // readyRead looks again.
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splitting at the first colon leaves later colons in the value. trimmed also removes the
        // "\r" that splitting at "\n" leaves behind.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's "\r\n\r\n". With headers ending at 100 and a body of 50 bytes,
    // nothing happens until 154 bytes are there.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    requests.append(request);

    const Answer answer = m_answers.isEmpty() ? Answer{200, R"({"text":"ok"})", {}, false} : m_answers.takeFirst();
    // The request is already logged here, so a test can wait for its arrival and then time it out
    // or cancel it.
    if (answer.hang)
        return;
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
    reply += "Content-Type: application/json\r\nConnection: close\r\n";
    reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        reply += name + ": " + value + "\r\n";
    reply += "\r\n" + answer.body;
    socket->write(reply);
    // Closes only after the pending reply has been written, in line with the "Connection: close"
    // header.
    socket->disconnectFromHost();
}
