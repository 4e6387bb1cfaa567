/*
 * Answers questions about all the loops by walking them and reading each one's atomic figures,
 * without a lock. The loops keep running meanwhile, so a choice or sum is a close estimate and not
 * one instant's state.
 */
#include "relay/LoopGroup.h"

#include <limits>

#include "relay/EventLoop.h"

namespace karvoth::relay {

LoopGroup::LoopGroup(RelayShared& shared) : shared(shared) {}
LoopGroup::~LoopGroup() = default;

int LoopGroup::LeastLoaded(int self) const {
    int best = self;
    std::int64_t bestLoad = loops[self]->load();
    for (int i = 0; i < static_cast<int>(loops.size()); ++i) {
        const std::int64_t load = loops[i]->load();
        // Strictly less, so a tie keeps the caller's own loop: loads 4, 4 with self 1 give 1.
        if (load < bestLoad) {
            best = i;
            bestLoad = load;
        }
    }
    return best;
}

void LoopGroup::AddLoad(int loop, std::int64_t n) {
    loops[loop]->AddLoad(n);
}

int LoopGroup::FewestConnections() const {
    int target = 0;
    std::int64_t fewest = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < static_cast<int>(loops.size()); ++i) {
        const std::int64_t n = loops[i]->connections();
        // On a tie the lowest index wins, and with no loops the answer is 0.
        if (n < fewest) {
            fewest = n;
            target = i;
        }
    }
    return target;
}

std::int64_t LoopGroup::UnsentBytes() const {
    std::int64_t total = 0;
    for (const auto& loop : loops) total += loop->unsent();
    return total;
}

std::int64_t LoopGroup::QueuedBytes() const {
    std::int64_t total = 0;
    for (const auto& loop : loops) total += loop->queued();
    return total;
}

}  // namespace karvoth::relay
