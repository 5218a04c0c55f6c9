#pragma once

#include <QProcess>
#include <QString>
#include <stdexcept>

namespace brellion {

// A self-signed certificate for 127.0.0.1, its own authority, made quietly by openssl.
inline void MakeTestCertificate(const QString& key, const QString& certificate)
{
    QProcess openssl;
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        throw std::runtime_error("openssl makes no certificate");
}

}  // namespace brellion
