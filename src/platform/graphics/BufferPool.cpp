#include "graphics/BufferPool.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace graphics {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kAlignment = 64;  // what cv::fastMalloc gives, for SIMD loads

std::size_t roundUpToPage(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

// A kept buffer serves a request up to an eighth smaller than itself: frames of one
// camera, and crops of nearly one size, share buffers without wasting much.
bool fits(std::size_t capacity, std::size_t bytes) { return capacity >= bytes && capacity - bytes <= bytes / 8; }

}  // namespace

BufferPool& BufferPool::shared() {
    static BufferPool* pool = new BufferPool();  // never destroyed: matrices may outlive statics
    return *pool;
}

cv::Mat BufferPool::make(int rows, int cols, int type) {
    cv::Mat m;
    m.allocator = this;
    m.create(rows, cols, type);
    return m;
}

std::size_t BufferPool::keptBytes() const {
    std::lock_guard lock(mutex_);
    return keptBytes_;
}

std::size_t BufferPool::keptCount() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

void BufferPool::purge() {
    std::vector<Kept> freed;
    {
        std::lock_guard lock(mutex_);
        freed.swap(kept_);
        keptBytes_ = 0;
    }
    for (const Kept& k : freed) std::free(k.buffer);
}

// glibc keeps freed memory in its arenas for the next allocation; this hands the free
// pages of every arena back to the kernel.
void BufferPool::returnFreeMemory() { malloc_trim(0); }

BufferPool::Claim BufferPool::claim() {
    {
        std::lock_guard lock(mutex_);
        ++claims_;
        draining_ = false;
    }
    return Claim(this, [](void* pool) { static_cast<BufferPool*>(pool)->endClaim(); });
}

void BufferPool::endClaim() {
    bool last;
    {
        std::lock_guard lock(mutex_);
        last = --claims_ == 0;
        if (last) draining_ = inUse_ > 0;
    }
    if (!last) return;
    purge();
    returnFreeMemory();
}

std::size_t BufferPool::claimCount() const {
    std::lock_guard lock(mutex_);
    return claims_;
}

std::size_t BufferPool::inUseCount() const {
    std::lock_guard lock(mutex_);
    return inUse_;
}

void* BufferPool::take(std::size_t bytes, std::size_t& capacity) const {
    {
        std::lock_guard lock(mutex_);
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (fits(it->capacity, bytes) && (best == kept_.end() || it->capacity < best->capacity)) best = it;
        ++inUse_;
        if (best != kept_.end()) {
            void* buffer = best->buffer;
            capacity = best->capacity;
            keptBytes_ -= capacity;
            kept_.erase(best);
            return buffer;
        }
    }
    capacity = roundUpToPage(bytes);
    void* buffer = std::aligned_alloc(kAlignment, capacity);
    if (!buffer) {
        std::lock_guard lock(mutex_);
        --inUse_;
    }
    return buffer;
}

void BufferPool::give(void* buffer, std::size_t capacity) const {
    std::vector<void*> freed;
    bool drained = false;
    {
        std::lock_guard lock(mutex_);
        --inUse_;
        if (draining_ || capacity > kMaxKeptBytes) {
            // Nothing wants it kept, or it cannot be kept without dropping everything else.
            freed.push_back(buffer);
            if (draining_ && inUse_ == 0) draining_ = false, drained = true;
        } else {
            freed = keep(buffer, capacity);
        }
    }
    for (void* b : freed) std::free(b);  // outside the lock: returning pages to the kernel takes a while
    if (drained) returnFreeMemory();
}

std::vector<void*> BufferPool::keep(void* buffer, std::size_t capacity) const {
    std::vector<void*> freed;
    kept_.push_back({buffer, capacity});
    keptBytes_ += capacity;
    std::size_t sameSize = 0;
    for (const Kept& k : kept_) sameSize += k.capacity == capacity;
    // Oldest first: drop the oldest of this size, then the oldest of any, until within bounds.
    for (auto it = kept_.begin(); sameSize > kKeptPerSize && it != kept_.end();) {
        if (it->capacity != capacity) {
            ++it;
            continue;
        }
        freed.push_back(it->buffer);
        keptBytes_ -= it->capacity;
        it = kept_.erase(it);
        --sameSize;
    }
    while (keptBytes_ > kMaxKeptBytes && !kept_.empty()) {
        freed.push_back(kept_.front().buffer);
        keptBytes_ -= kept_.front().capacity;
        kept_.erase(kept_.begin());
    }
    return freed;
}

cv::UMatData* BufferPool::allocate(int dims, const int* sizes, int type, void* data0, size_t* step,
                                   cv::AccessFlag, cv::UMatUsageFlags) const {
    // The layout as OpenCV's own allocator computes it: continuous rows.
    std::size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) {
        if (step) {
            if (data0 && step[i] != cv::Mat::AUTO_STEP) {
                CV_Assert(total <= step[i]);
                total = step[i];
            } else {
                step[i] = total;
            }
        }
        total *= static_cast<std::size_t>(sizes[i]);
    }
    auto* u = new cv::UMatData(this);
    u->size = total;
    if (data0) {
        u->data = u->origdata = static_cast<uchar*>(data0);
        u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }
    std::size_t capacity = 0;
    void* buffer = total >= kMinPooledBytes ? take(total, capacity) : cv::fastMalloc(total);
    if (!buffer) {
        delete u;
        throw std::bad_alloc();
    }
    u->data = u->origdata = static_cast<uchar*>(buffer);
    // The buffer's true size travels with it; zero means it came from fastMalloc.
    u->userdata = reinterpret_cast<void*>(static_cast<std::uintptr_t>(capacity));
    return u;
}

bool BufferPool::allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const { return u != nullptr; }

void BufferPool::deallocate(cv::UMatData* u) const {
    if (!u) return;
    CV_Assert(u->urefcount == 0 && u->refcount == 0);
    if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
        const auto capacity = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(u->userdata));
        if (capacity > 0) give(u->origdata, capacity);
        else cv::fastFree(u->origdata);
        u->origdata = nullptr;
    }
    u->userdata = nullptr;
    delete u;
}

}  // namespace graphics
