#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct redisContext;
struct redisReply;

namespace karvoth::relay {

struct DirectoryConfig;

// The link failed (connect, I/O, time-out, refused authentication). Its
// text never holds the password.
class RedisError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One blocking hiredis connection with a time-out on every call, used by
// the directory's own thread. Commands are queued with Append and their
// replies read in order with Next, so a whole round goes out in one write.
class RedisLink {
public:
    struct FreeReply {
        void operator()(redisReply* r) const;
    };
    using Reply = std::unique_ptr<redisReply, FreeReply>;

    // Connects, then AUTH (when a password is set) and SELECT (when the
    // database is not 0). Throws RedisError.
    RedisLink(const DirectoryConfig& config, std::chrono::milliseconds timeout);
    ~RedisLink();
    RedisLink(const RedisLink&) = delete;
    RedisLink& operator=(const RedisLink&) = delete;

    void Append(const std::vector<std::string_view>& args);
    // The next reply in order; error replies are returned, not thrown.
    // Throws RedisError when the link fails.
    Reply Next();
    // Replies of every command appended and not yet read.
    std::vector<Reply> Drain();
    std::size_t queued() const { return queued_; }

private:
    void Greet(const DirectoryConfig& config);

    redisContext* ctx_ = nullptr;
    std::size_t queued_ = 0;
};

// Reply helpers: what a reply holds, or throw RedisError when it is an
// error reply or not of the expected type (the server is not what we
// expect: treat like a failed link).
long long ReplyInteger(const redisReply* r, const char* what);
void ReplyOk(const redisReply* r, const char* what);
bool ReplyIsNil(const redisReply* r);
std::string_view ReplyString(const redisReply* r, const char* what);
std::vector<std::string_view> ReplyStrings(const redisReply* r, const char* what, std::size_t limit);

}  // namespace karvoth::relay
