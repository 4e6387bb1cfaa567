/*
 * Sends Redis commands in batches over one blocking hiredis connection. Append puts a command in
 * the output buffer and counts it; Next sends what is buffered, waits for one reply and lowers the
 * count, so replies come back in the order of the commands. Link failures are thrown as
 * RedisError, while an error reply is returned like any other until a helper below turns it into
 * an exception. Views handed out by those helpers point into the reply, which must outlive them.
 */
#include "relay/directory/redis/RedisLink.h"

#include <sys/time.h>

#include <hiredis/hiredis.h>

#include "relay/directory/DirectoryConfig.h"

namespace karvoth::relay {
namespace {

// The remainder goes into microseconds: 1500 ms becomes 1 s and 500000 us.
timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

std::string ErrorText(const redisReply* r) {
    // Error replies are short texts from the server; keep them short here too.
    std::string text(r->str ? r->str : "", r->str ? std::min<std::size_t>(r->len, 200) : 0);
    return text;
}

}  // namespace

void RedisLink::FreeReply::operator()(redisReply* r) const { freeReplyObject(r); }

// When a constructor throws, its destructor does not run, so the failure paths that hold a context
// free it themselves.
RedisLink::RedisLink(const DirectoryConfig& config, std::chrono::milliseconds timeout) {
    ctx_ = redisConnectWithTimeout(config.redis.host.c_str(), config.redis.port, ToTimeval(timeout));
    if (!ctx_) throw RedisError("out of memory");
    if (ctx_->err) {
        // errstr lives inside the context, so it is copied before the free.
        std::string why = ctx_->errstr;
        redisFree(ctx_);
        ctx_ = nullptr;
        throw RedisError(why);
    }
    redisSetTimeout(ctx_, ToTimeval(timeout));
    redisEnableKeepAlive(ctx_);
    try {
        Greet(config);
    } catch (...) {
        redisFree(ctx_);
        ctx_ = nullptr;
        throw;
    }
}

void RedisLink::Greet(const DirectoryConfig& config) {
    if (!config.password.empty()) {
        Append({"AUTH", config.password});
        Reply r = Next();
        if (r->type == REDIS_REPLY_ERROR) {
            // The server's text, never the command: it would hold the password.
            throw RedisError("authentication refused: " + ErrorText(r.get()));
        }
    }
    // A new connection starts on database 0. AUTH has to come before this, since a server that
    // wants a password refuses SELECT until then.
    if (config.redisDb != 0) {
        const std::string db = std::to_string(config.redisDb);
        Append({"SELECT", db});
        ReplyOk(Next().get(), "SELECT");
    }
}

RedisLink::~RedisLink() {
    if (ctx_) redisFree(ctx_);
}

void RedisLink::Append(const std::vector<std::string_view>& args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    argv.reserve(args.size());
    lens.reserve(args.size());
    for (std::string_view a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    // Explicit lengths let arguments hold any bytes, zeros included. hiredis copies them here, so
    // the views need not outlive the call.
    if (redisAppendCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data()) != REDIS_OK) {
        throw RedisError("cannot queue a command");
    }
    ++queued_;
}

RedisLink::Reply RedisLink::Next() {
    void* raw = nullptr;
    if (queued_ == 0) throw RedisError("no reply awaited");
    // A failure leaves the count unchanged, and no further replies can be read from a context in
    // error.
    if (redisGetReply(ctx_, &raw) != REDIS_OK || !raw) {
        throw RedisError(ctx_->err ? ctx_->errstr : "connection lost");
    }
    --queued_;
    return Reply(static_cast<redisReply*>(raw));
}

std::vector<RedisLink::Reply> RedisLink::Drain() {
    std::vector<Reply> replies;
    replies.reserve(queued_);
    while (queued_ > 0) replies.push_back(Next());
    return replies;
}

long long ReplyInteger(const redisReply* r, const char* what) {
    if (r->type == REDIS_REPLY_ERROR) throw RedisError(std::string(what) + ": " + ErrorText(r));
    if (r->type != REDIS_REPLY_INTEGER) throw RedisError(std::string(what) + ": unexpected reply");
    return r->integer;
}

void ReplyOk(const redisReply* r, const char* what) {
    if (r->type == REDIS_REPLY_ERROR) throw RedisError(std::string(what) + ": " + ErrorText(r));
}

bool ReplyIsNil(const redisReply* r) { return r->type == REDIS_REPLY_NIL; }

// Nil counts as unexpected here, so a caller for whom a missing value is normal tests ReplyIsNil
// first.
std::string_view ReplyString(const redisReply* r, const char* what) {
    if (r->type == REDIS_REPLY_ERROR) throw RedisError(std::string(what) + ": " + ErrorText(r));
    if (r->type != REDIS_REPLY_STRING && r->type != REDIS_REPLY_STATUS) {
        throw RedisError(std::string(what) + ": unexpected reply");
    }
    return {r->str, r->len};
}

std::vector<std::string_view> ReplyStrings(const redisReply* r, const char* what, std::size_t limit) {
    if (r->type == REDIS_REPLY_ERROR) throw RedisError(std::string(what) + ": " + ErrorText(r));
    if (r->type != REDIS_REPLY_ARRAY) throw RedisError(std::string(what) + ": unexpected reply");
    std::vector<std::string_view> out;
    // Elements past the limit are neither checked nor returned: of 500 with a limit of 200, the
    // first 200 are read.
    const std::size_t n = std::min(r->elements, limit);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const redisReply* e = r->element[i];
        if (!e || e->type != REDIS_REPLY_STRING) throw RedisError(std::string(what) + ": unexpected element");
        out.emplace_back(e->str, e->len);
    }
    return out;
}

}  // namespace karvoth::relay
