#include "relay/SendRing.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#if KARVOTH_HAVE_LIBURING
#include <liburing.h>
#endif

namespace karvoth::relay {

struct SendRing::Impl {
#if KARVOTH_HAVE_LIBURING
    io_uring ring{};
#endif
};

SendRing::SendRing() = default;

SendRing::~SendRing() {
#if KARVOTH_HAVE_LIBURING
    if (impl_) io_uring_queue_exit(&impl_->ring);
#endif
}

bool SendRing::Open(std::string& why) {
#if KARVOTH_HAVE_LIBURING
    auto impl = std::make_unique<Impl>();
    io_uring_params p{};
    p.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    int err = io_uring_queue_init_params(kEntries, &impl->ring, &p);
    if (err == -EINVAL) {  // kernels before 6.1 lack those two flags
        p = {};
        err = io_uring_queue_init_params(kEntries, &impl->ring, &p);
    }
    if (err < 0) {
        why = std::string("io_uring refused by the kernel (") + std::strerror(-err) + ")";
        return false;
    }
    impl_ = std::move(impl);
    done_.reserve(kEntries);
    return true;
#else
    why = "built without io_uring";
    return false;
#endif
}

bool SendRing::Add(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t key) {
#if KARVOTH_HAVE_LIBURING
    io_uring_sqe* sqe = io_uring_get_sqe(&impl_->ring);
    if (!sqe) return false;
    io_uring_prep_send(sqe, fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    io_uring_sqe_set_data64(sqe, key);
    ++queued_;
    return true;
#else
    (void)fd, (void)data, (void)size, (void)key;
    return false;
#endif
}

bool SendRing::Submit() {
    done_.clear();
#if KARVOTH_HAVE_LIBURING
    const unsigned queued = queued_;
    queued_ = 0;
    if (queued == 0) return true;
    io_uring& ring = impl_->ring;
    int err = io_uring_submit_and_wait(&ring, queued);
    unsigned seen = 0;
    // A negative result means nothing was submitted: the ring is dropped by
    // its owner, so the entries can never go out later.
    while (err >= 0 && seen < queued) {
        io_uring_cqe* cqe = nullptr;
        unsigned head;
        unsigned now = 0;
        io_uring_for_each_cqe(&ring, head, cqe) {
            ++now;
            done_.push_back({io_uring_cqe_get_data64(cqe), cqe->res});
        }
        io_uring_cq_advance(&ring, now);
        seen += now;
        if (seen < queued) {
            // Not expected (the sends do not block), but no buffer may
            // change while the kernel still holds it.
            do {
                err = io_uring_wait_cqe_nr(&ring, &cqe, queued - seen);
            } while (err == -EINTR);
        }
    }
    if (err < 0) {
        error_ = std::strerror(-err);
        return false;
    }
#endif
    return true;
}

}  // namespace karvoth::relay
