#pragma once
// An HTTPS server on 127.0.0.1 for the update tests, served by whatever event
// loop runs in the test's thread, with a certificate authority made at test
// time by the openssl command line (nothing secret is kept in the sources).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace tally::test {

// A test CA, a second CA that signed nothing here, and a server certificate
// for 127.0.0.1 signed by the first.
struct TestPki {
    QSslCertificate ca;
    QSslCertificate other_ca;
    QSslCertificate server_cert;
    QSslKey server_key;

    static const TestPki& get()
    {
        static const TestPki pki = make();
        return pki;
    }

  private:
    static void openssl(const QString& dir, const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("openssl"), args);
        const bool ok =
            p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok)
            ADD_FAILURE() << "openssl " << args.join(' ').toStdString() << ": "
                          << p.readAllStandardError().toStdString();
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    static TestPki make()
    {
        QTemporaryDir tmp;
        const QString d = tmp.path();
        const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        openssl(d, QStringList{"req", "-x509"} + ec +
                       QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                   "/CN=Update Test CA"});
        openssl(d, QStringList{"req", "-x509"} + ec +
                       QStringList{"-keyout", "other.key", "-out", "other.pem", "-days", "2", "-subj",
                                   "/CN=Other CA"});
        openssl(d, QStringList{"req"} + ec +
                       QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"});
        QFile ext(d + "/server.ext");
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        openssl(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
        TestPki pki;
        pki.ca = QSslCertificate(read(d + "/ca.pem"));
        pki.other_ca = QSslCertificate(read(d + "/other.pem"));
        pki.server_cert = QSslCertificate(read(d + "/server.pem"));
        pki.server_key = QSslKey(read(d + "/server.key"), QSsl::Ec);
        EXPECT_FALSE(pki.ca.isNull());
        EXPECT_FALSE(pki.server_cert.isNull());
        EXPECT_FALSE(pki.server_key.isNull());
        return pki;
    }
};

class TestHttpsServer : public QTcpServer {
  public:
    struct Response {
        int status = 200;
        QByteArray body;
        // nullopt: the body's real length; an empty text: no header at all.
        std::optional<QByteArray> content_length = std::nullopt;
        // With stall_after >= 0 only that many body bytes are sent; then the
        // connection is held open, or closed with close_early.
        qint64 stall_after = -1;
        bool close_early = false;
        // Further header lines, such as "Location: …".
        QList<QByteArray> headers = {};
        // The request is taken and never answered; the connection stays open.
        bool answer_nothing = false;
    };

    TestHttpsServer()
    {
        const bool ok = listen(QHostAddress::LocalHost);
        EXPECT_TRUE(ok) << errorString().toStdString();
    }

    void route(const QByteArray& path, const Response& response) { routes_[path] = response; }
    // Answers the next request of path so, and the later ones as route says.
    void route_once(const QByteArray& path, const Response& response) { once_[path] = response; }
    QString url(const QByteArray& path) const
    {
        return QStringLiteral("https://127.0.0.1:%1").arg(serverPort()) + QString::fromLatin1(path);
    }
    // The paths requested so far, in order.
    const QList<QByteArray>& requests() const { return requests_; }

  protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        const TestPki& pki = TestPki::get();
        socket->setLocalCertificate(pki.server_cert);
        socket->setPrivateKey(pki.server_key);
        auto* request = new QByteArray;
        connect(socket, &QObject::destroyed, [request] { delete request; });
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            const qsizetype end = request->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> first = request->left(request->indexOf("\r\n")).split(' ');
            request->clear();
            answer(socket, first.value(1));
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

  private:
    void answer(QSslSocket* socket, const QByteArray& path)
    {
        requests_.append(path);
        const Response r =
            once_.contains(path) ? once_.take(path) : routes_.value(path, Response{404, "not found"});
        if (r.answer_nothing) return;
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Error") + "\r\n";
        const QByteArray length = r.content_length.value_or(QByteArray::number(r.body.size()));
        if (!length.isEmpty()) head += "Content-Length: " + length + "\r\n";
        for (const QByteArray& line : r.headers)
            head += line + "\r\n";
        head += "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        socket->write(head);
        socket->write(r.stall_after >= 0 ? r.body.left(r.stall_after) : r.body);
        if (r.stall_after < 0 || r.close_early) socket->disconnectFromHost();
    }

    QMap<QByteArray, Response> routes_;
    QMap<QByteArray, Response> once_;
    QList<QByteArray> requests_;
};

} // namespace tally::test
