#include "alertsender.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

#include "outsidetext.h"

namespace brellion {

namespace {

constexpr int PollMilliseconds = 1000;

CURLM* Multi(void* multi)
{
    return static_cast<CURLM*>(multi);
}

}  // namespace

struct TAlertSender::TTransfer {
    TAlertRequest Request;
    TDone Done;
    CURL* Easy = nullptr;
    curl_slist* Headers = nullptr;
    curl_slist* Recipients = nullptr;
    std::size_t Offset = 0;
    std::string Answer;
    // An SMTP server's last reply line.
    std::string LastReply;
    char Error[CURL_ERROR_SIZE] = {};

    ~TTransfer()
    {
        curl_slist_free_all(Headers);
        curl_slist_free_all(Recipients);
        if (Easy != nullptr)
            curl_easy_cleanup(Easy);
    }
};

namespace {

std::size_t Write(char* data, std::size_t size, std::size_t count, void* transfer)
{
    std::string& answer = static_cast<TAlertSender::TTransfer*>(transfer)->Answer;
    answer.append(data, std::min(size * count, MostAnswerBytes * 4 - std::min(answer.size(), MostAnswerBytes * 4)));
    return size * count;
}

std::size_t Header(char* data, std::size_t size, std::size_t count, void* transfer)
{
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (!line.empty())
        static_cast<TAlertSender::TTransfer*>(transfer)->LastReply = line.substr(0, MostAnswerBytes * 4);
    return size * count;
}

std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* data)
{
    auto* transfer = static_cast<TAlertSender::TTransfer*>(data);
    const std::string& body = transfer->Request.Body;
    const std::size_t length = std::min(size * count, body.size() - transfer->Offset);
    body.copy(buffer, length, transfer->Offset);
    transfer->Offset += length;
    return length;
}

}  // namespace

TAlertSender::TAlertSender(std::chrono::milliseconds limit) : limit_(limit)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
    loop_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TAlertSender::~TAlertSender()
{
    loop_.request_stop();
    curl_multi_wakeup(Multi(multi_));
    loop_.join();
    for (const auto& transfer : running_)
        curl_multi_remove_handle(Multi(multi_), transfer->Easy);
    running_.clear();
    curl_multi_cleanup(Multi(multi_));
}

void TAlertSender::Send(TAlertRequest request, TDone done)
{
    {
        const std::lock_guard guard(lock_);
        waiting_.emplace_back(std::move(request), std::move(done));
    }
    curl_multi_wakeup(Multi(multi_));
}

void TAlertSender::Run(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        std::deque<std::pair<TAlertRequest, TDone>> taken;
        {
            const std::lock_guard guard(lock_);
            taken.swap(waiting_);
        }
        for (auto& [request, done] : taken) {
            auto transfer = std::make_unique<TTransfer>();
            transfer->Request = std::move(request);
            transfer->Done = std::move(done);
            Start(std::move(transfer));
        }
        int running = 0;
        curl_multi_perform(Multi(multi_), &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(Multi(multi_), &left))
            if (message->msg == CURLMSG_DONE) {
                void* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                Finish(static_cast<TTransfer*>(transfer), message->data.result);
            }
        curl_multi_poll(Multi(multi_), nullptr, 0, PollMilliseconds, nullptr);
    }
}

void TAlertSender::Start(std::unique_ptr<TTransfer> transfer)
{
    const TAlertRequest& request = transfer->Request;
    CURL* easy = transfer->Easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_URL, request.URL.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limit_.count()));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->Error);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,smtp,smtps");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    if (!request.Authority.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, request.Authority.c_str());
    if (!request.User.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, request.User.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request.Password.c_str());
    }
    if (request.Mail) {
        curl_easy_setopt(easy, CURLOPT_MAIL_FROM, ("<" + request.MailFrom + ">").c_str());
        for (const std::string& to : request.MailTo)
            transfer->Recipients = curl_slist_append(transfer->Recipients, ("<" + to + ">").c_str());
        curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, transfer->Recipients);
        // A login goes only over TLS: STARTTLS is then a must on a plain connection.
        curl_easy_setopt(easy, CURLOPT_USE_SSL, request.User.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL);
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Read);
        curl_easy_setopt(easy, CURLOPT_READDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    } else {
        for (const std::string& header : request.Headers)
            transfer->Headers = curl_slist_append(transfer->Headers, header.c_str());
        // A small body goes at once, without waiting for a "100 Continue".
        transfer->Headers = curl_slist_append(transfer->Headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->Headers);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.Body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    }
    curl_multi_add_handle(Multi(multi_), easy);
    running_.push_back(std::move(transfer));
}

void TAlertSender::Finish(TTransfer* transfer, int result)
{
    const auto code = static_cast<CURLcode>(result);
    TAlertAnswer answer;
    curl_easy_getinfo(transfer->Easy, CURLINFO_RESPONSE_CODE, &answer.Code);
    const bool mail = transfer->Request.Mail;
    if (code == CURLE_OK) {
        answer.Accepted = mail ? answer.Code == 250 || answer.Code == 0 : answer.Code >= 200 && answer.Code < 300;
        answer.Permanent = mail ? answer.Code >= 500 : answer.Code == 401 || answer.Code == 403 || answer.Code == 404;
        answer.Text = mail ? transfer->LastReply : transfer->Answer;
        if (answer.Text.empty())
            answer.Text = std::to_string(answer.Code);
    } else {
        answer.Permanent = (mail && answer.Code >= 500) || code == CURLE_LOGIN_DENIED;
        answer.Text = transfer->Error[0] != '\0' ? transfer->Error : curl_easy_strerror(code);
        if (mail && answer.Code >= 400 && !transfer->LastReply.empty())
            answer.Text += ": " + transfer->LastReply;
    }
    answer.Text = CleanOutsideText(answer.Text, MostAnswerBytes);
    curl_multi_remove_handle(Multi(multi_), transfer->Easy);
    const TDone done = transfer->Done;
    std::erase_if(running_, [&](const auto& each) { return each.get() == transfer; });
    if (done)
        done(answer);
}

}  // namespace brellion
