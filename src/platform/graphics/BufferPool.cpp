#include "graphics/BufferPool.h"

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

void* BufferPool::take(std::size_t bytes, std::size_t& capacity) const {
    {
        std::lock_guard lock(mutex_);
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (fits(it->capacity, bytes) && (best == kept_.end() || it->capacity < best->capacity)) best = it;
        if (best != kept_.end()) {
            void* buffer = best->buffer;
            capacity = best->capacity;
            keptBytes_ -= capacity;
            kept_.erase(best);
            return buffer;
        }
    }
    capacity = roundUpToPage(bytes);
    return std::aligned_alloc(kAlignment, capacity);
}

void BufferPool::give(void* buffer, std::size_t capacity) const {
    std::vector<void*> freed;
    {
        std::lock_guard lock(mutex_);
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
    }
    for (void* b : freed) std::free(b);  // outside the lock: returning pages to the kernel takes a while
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
