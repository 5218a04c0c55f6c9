#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brellion {

// One message for a server: an HTTP request, or a mail to send over SMTP.
struct TAlertRequest {
    std::string URL;
    std::string Method = "POST";
    std::vector<std::string> Headers;
    std::string Body;
    // HTTP's basic authentication, or the SMTP login; empty for none.
    std::string User;
    std::string Password;
    bool Mail = false;
    std::string MailFrom;
    std::vector<std::string> MailTo;
    // The certificate that TLS trusts, else the system's store.
    std::string Authority;
};

// What the server said: accepted (2xx, or SMTP 250 after the message), refused for good (HTTP 401,
// 403 or 404, SMTP 5xx) or for now, with its code (0 without an answer) and its words, cleaned.
struct TAlertAnswer {
    bool Accepted = false;
    bool Permanent = false;
    long Code = 0;
    std::string Text;
};

// The longest a message may take, connecting and the server's answer included.
inline constexpr std::chrono::seconds AlertTimeLimit{15};
// The most of a server's answer kept.
inline constexpr std::size_t MostAnswerBytes = 300;

// Sends messages with libcurl on a thread of its own, all of them through one multi handle that
// keeps its connections for the next. The proxies of the environment are taken as libcurl takes
// them; TLS verifies its peer. Each answer is handed to its callback on the sender's thread.
class TAlertSender final {
public:
    using TDone = std::function<void(const TAlertAnswer&)>;

    explicit TAlertSender(std::chrono::milliseconds limit = AlertTimeLimit);
    ~TAlertSender();
    TAlertSender(const TAlertSender&) = delete;
    TAlertSender& operator=(const TAlertSender&) = delete;

    void Send(TAlertRequest request, TDone done);

    // One message under way, as libcurl's callbacks see it.
    struct TTransfer;

private:
    void Run(std::stop_token stop);
    void Start(std::unique_ptr<TTransfer> transfer);
    void Finish(TTransfer* transfer, int result);

    std::chrono::milliseconds limit_;
    void* multi_ = nullptr;
    std::mutex lock_;
    std::deque<std::pair<TAlertRequest, TDone>> waiting_;
    std::vector<std::unique_ptr<TTransfer>> running_;
    std::jthread loop_;
};

}  // namespace brellion
