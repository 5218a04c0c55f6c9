#include "alertrequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUuid>
#include <algorithm>

namespace brellion {

namespace {

QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::string Base(const TAlertTarget& target)
{
    const bool bracketed = target.Host.find(':') != std::string::npos;
    const std::string host = bracketed ? "[" + target.Host + "]" : target.Host;
    return std::string(target.TLS ? "https://" : "http://") + host + ":" + std::to_string(target.Port);
}

// The server of a service of one fixed address, or the one the URL names instead.
std::string Server(const TAlertTarget& target, const char* standard)
{
    return target.Server.empty() ? std::string(standard) : target.Server;
}

std::string Path(const std::string& path)
{
    return path.empty() ? std::string() : "/" + path;
}

// Each part of a path on its own, its slashes kept.
std::string EncodedPath(std::string_view path)
{
    std::string encoded;
    while (true) {
        const std::size_t slash = path.find('/');
        encoded += PercentEncoded(path.substr(0, slash));
        if (slash == std::string_view::npos)
            return encoded;
        encoded += '/';
        path.remove_prefix(slash + 1);
    }
}

// The title and the text as one message, for services that take one text.
QString Whole(const TAlert& alert)
{
    return Q(alert.Title) + u'\n' + Q(alert.Text);
}

// A header's value in RFC 2047's encoded words when it is not plain ASCII.
std::string HeaderText(const std::string& text)
{
    const bool ascii = std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7f; });
    return ascii ? text : "=?UTF-8?B?" + QByteArray::fromStdString(text).toBase64().toStdString() + "?=";
}

std::string MailMessage(const TAlertTarget& target, const TAlert& alert)
{
    std::string to;
    for (const std::string& each : target.To)
        to += (to.empty() ? "" : ", ") + each;
    const QString date = QLocale::c().toString(QDateTime::currentDateTimeUtc(), "ddd, dd MMM yyyy HH:mm:ss +0000");
    std::string text = alert.Text;
    std::string body;
    for (const char c : text)
        body += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string domain = target.From.substr(target.From.find('@') + 1);
    return "Date: " + date.toStdString() + "\r\nFrom: " + target.From + "\r\nTo: " + to +
           "\r\nSubject: " + HeaderText(alert.Title) + "\r\nMessage-ID: <" +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + "@" + domain +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
           "8bit\r\n\r\n" +
           body + "\r\n";
}

std::string Form(const TAlert& alert)
{
    std::string form = "title=" + PercentEncoded(alert.Title) + "&message=" + PercentEncoded(alert.Text) +
                       "&priority=" + std::to_string(alert.Urgency);
    for (const std::string& tag : alert.Tags)
        form += "&kind=" + PercentEncoded(tag);
    return form;
}

}  // namespace

TAlertRequest AlertRequest(const TAlertTarget& target, const TAlertSecrets& secrets, const TAlert& alert,
                           std::string_view authority)
{
    TAlertRequest request;
    request.Authority = authority;
    const std::string json = "Content-Type: application/json";
    switch (target.Service) {
    case EAlertService::Ntfy: {
        // Published as JSON to the server's root, so that titles need no header encoding.
        static constexpr int Priorities[] = {2, 3, 5};
        QJsonArray tags;
        for (const std::string& tag : alert.Tags)
            tags.append(Q(tag));
        request.URL = Base(target) + "/";
        request.Headers = {json};
        request.Body = Json({{"topic", Q(target.Path)},
                             {"title", Q(alert.Title)},
                             {"message", Q(alert.Text)},
                             {"priority", Priorities[std::min<int>(alert.Urgency, 2)]},
                             {"tags", tags}});
        if (!target.User.empty()) {
            request.User = target.User;
            request.Password = secrets.Password;
        } else if (!secrets.Token.empty()) {
            request.Headers.push_back("Authorization: Bearer " + secrets.Token);
        }
        break;
    }
    case EAlertService::Gotify: {
        static constexpr int Priorities[] = {2, 5, 8};
        request.URL = Base(target) + Path(EncodedPath(target.Path)) + "/message";
        request.Headers = {json, "X-Gotify-Key: " + secrets.Token};
        request.Body = Json({{"title", Q(alert.Title)},
                             {"message", Q(alert.Text)},
                             {"priority", Priorities[std::min<int>(alert.Urgency, 2)]}});
        break;
    }
    case EAlertService::Mail:
        request.Mail = true;
        request.URL = std::string(target.TLS ? "smtps://" : "smtp://") +
                      (target.Host.find(':') != std::string::npos ? "[" + target.Host + "]" : target.Host) + ":" +
                      std::to_string(target.Port);
        request.User = target.User;
        request.Password = secrets.Password;
        request.MailFrom = target.From;
        request.MailTo = target.To;
        request.Body = MailMessage(target, alert);
        break;
    case EAlertService::Telegram:
        request.URL = Server(target, "https://api.telegram.org") + "/bot" + secrets.Token + "/sendMessage";
        request.Headers = {json};
        request.Body = Json({{"chat_id", Q(target.Path)}, {"text", Whole(alert)}});
        break;
    case EAlertService::Matrix:
        // The same events make the same transaction, which the server takes once however often sent.
        request.Method = "PUT";
        request.URL = Base(target) + "/_matrix/client/v3/rooms/" + PercentEncoded(target.Path) +
                      "/send/m.room.message/brellion-" + PercentEncoded(alert.Id);
        request.Headers = {json, "Authorization: Bearer " + secrets.Token};
        request.Body = Json({{"msgtype", "m.text"}, {"body", Whole(alert)}});
        break;
    case EAlertService::Discord:
        request.URL = Server(target, "https://discord.com") + "/api/webhooks/" + EncodedPath(target.Path) + "/" +
                      PercentEncoded(secrets.Token);
        request.Headers = {json};
        request.Body = Json({{"content", Whole(alert)}});
        break;
    case EAlertService::Slack:
        request.URL = Server(target, "https://hooks.slack.com") + "/services/" + EncodedPath(target.Path) + "/" +
                      PercentEncoded(secrets.Token);
        request.Headers = {json};
        request.Body = Json({{"text", Whole(alert)}});
        break;
    case EAlertService::Json:
    case EAlertService::Form:
        request.URL = Base(target) + Path(EncodedPath(target.Path));
        if (target.Service == EAlertService::Json) {
            request.Headers = {json};
            request.Body = alert.Json;
        } else {
            request.Headers = {"Content-Type: application/x-www-form-urlencoded"};
            request.Body = Form(alert);
        }
        if (!target.User.empty()) {
            request.User = target.User;
            request.Password = secrets.Password;
        } else if (!secrets.Token.empty()) {
            request.Headers.push_back("Authorization: Bearer " + secrets.Token);
        }
        break;
    }
    return request;
}

}  // namespace brellion
