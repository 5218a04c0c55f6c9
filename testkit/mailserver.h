#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testcertificate.h"

namespace brellion {

// A real exim on 127.0.0.1, configured in a folder of its own and run in the foreground as the
// test's own process, delivering every mail to a maildir there. With TLS it offers STARTTLS on its
// plain port and implicit TLS on a second one, with a certificate of its own for 127.0.0.1 that is
// its own authority. With a user it takes mail only from that user, who may log in (PLAIN or LOGIN)
// only over TLS. Killed when it goes.
class TMailServer final {
public:
    // The exim user, whom a configuration of its own leaves the daemon to run as.
    static constexpr const char* EximUser = "Debian-exim";

    TMailServer(bool tls, const std::string& user = {}, const std::string& password = {})
    {
        if (::access("/usr/sbin/exim4", X_OK) != 0 || ::getpwnam(EximUser) == nullptr)
            throw std::runtime_error("exim4 is not installed");
        {
            // Both held at once, so that they differ.
            QTcpServer plain;
            QTcpServer tls;
            if (!plain.listen(QHostAddress::LocalHost, 0) || !tls.listen(QHostAddress::LocalHost, 0))
                throw std::runtime_error("no free port");
            port_ = plain.serverPort();
            tlsPort_ = tls.serverPort();
        }
        const std::string folder = QDir(folder_.path()).absolutePath().toStdString();
        ::chmod(folder.c_str(), 0755);
        for (const char* sub : {"spool", "log"}) {
            QDir(folder_.path()).mkdir(sub);
            ::chmod((folder + "/" + sub).c_str(), 0777);
        }
        QDir(folder_.path()).mkdir("maildir");
        const passwd* exim = ::getpwnam(EximUser);
        if (::chown((folder + "/maildir").c_str(), exim->pw_uid, exim->pw_gid) != 0)
            throw std::runtime_error("cannot hand the maildir to exim");
        std::ofstream config(folder + "/exim.conf");
        config << "exim_path = /usr/sbin/exim4\nspool_directory = " << folder << "/spool\nlog_file_path = " << folder
               << "/log/%slog\nprimary_hostname = mail.test\nlocal_interfaces = 127.0.0.1\nhost_lookup =\n";
        if (tls) {
            const QString key = folder_.filePath("key.pem");
            MakeTestCertificate(key, CertificateFile());
            // The daemon reads it as the exim user.
            ::chmod(key.toLocal8Bit().constData(), 0644);
            config << "daemon_smtp_ports = " << port_ << " : " << tlsPort_ << "\ntls_on_connect_ports = " << tlsPort_
                   << "\ntls_certificate = " << CertificateFile().toStdString()
                   << "\ntls_privatekey = " << key.toStdString() << "\ntls_advertise_hosts = *\n";
        } else {
            config << "daemon_smtp_ports = " << port_ << "\ntls_advertise_hosts =\n";
        }
        config << "auth_advertise_hosts = ${if def:tls_in_cipher {*}{}}\nacl_smtp_rcpt = check_rcpt\n"
               << "begin acl\ncheck_rcpt:\n"
               << (user.empty() ? "  accept\n" : "  accept authenticated = *\n  deny\n")
               << "begin routers\nall:\n  driver = accept\n  transport = maildir\n"
               << "begin transports\nmaildir:\n  driver = appendfile\n  directory = " << folder
               << "/maildir\n  maildir_format\n  user = " << EximUser << "\n  create_directory\n"
               << "begin authenticators\nplain:\n  driver = plaintext\n  public_name = PLAIN\n  server_prompts = :\n"
               << "  server_condition = ${if and{{eq{$auth2}{" << user << "}}{eq{$auth3}{" << password << "}}}}\n"
               << "login:\n  driver = plaintext\n  public_name = LOGIN\n  server_prompts = Username:: : Password::\n"
               << "  server_condition = ${if and{{eq{$auth1}{" << user << "}}{eq{$auth2}{" << password << "}}}}\n";
        config.close();
        // What it says besides its log (that -C cost it its privileges) is of no use to a test.
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process_.start(QStringLiteral("/usr/sbin/exim4"), {"-C", folder_.filePath("exim.conf"), "-bdf"});
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port_));
            if (probe.waitForConnected(100))
                return;
            QThread::msleep(50);
        }
        throw std::runtime_error("exim does not listen");
    }
    ~TMailServer()
    {
        process_.kill();
        process_.waitForFinished();
    }
    TMailServer(const TMailServer&) = delete;
    TMailServer& operator=(const TMailServer&) = delete;

    int Port() const { return port_; }
    int TLSPort() const { return tlsPort_; }
    QString CertificateFile() const { return folder_.filePath("certificate.pem"); }

    // The delivered messages, whole, oldest first.
    QStringList Messages() const
    {
        QDir maildir(folder_.filePath("maildir/new"));
        QStringList messages;
        for (const QString& name : maildir.entryList(QDir::Files, QDir::Time | QDir::Reversed)) {
            QFile file(maildir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                messages << QString::fromUtf8(file.readAll());
        }
        return messages;
    }

    // exim's main log, to show why a mail did not arrive.
    QString Log() const
    {
        QFile file(folder_.filePath("log/mainlog"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir folder_;
    int port_ = 0;
    int tlsPort_ = 0;
    QProcess process_;
};

}  // namespace brellion
