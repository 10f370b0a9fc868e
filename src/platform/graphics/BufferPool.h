#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

namespace graphics {

// Keeps the large pixel buffers of the image paths for reuse. glibc hands a freed
// buffer of several megabytes back to the kernel, and the next frame's buffer of the
// same size is faulted in again page by page: that cost more than the work itself. A
// matrix made here returns its buffer to the pool when its last reference goes, on
// whatever thread, and the next matrix of about that size takes it back.
//
// The pool is bounded: at most kKeptPerSize buffers of one size and kMaxKeptBytes in
// all are kept; beyond that the buffers returned longest ago are freed, and a buffer
// larger than the whole bound is freed at once without pushing out the others. Buffers
// under kMinPooledBytes come straight from malloc, which keeps small blocks anyway. A
// reused buffer holds old pixels: every user writes or clears what it reads.
//
// Memory kept for speed is handed back when nothing needs it. A claim (a camera's flow,
// a capture in flight) says buffers are wanted; when the last claim ends, the kept
// buffers are freed, those still in use are freed as they come back, and the
// allocator's free memory is returned to the system, then and once the last of them is
// back. Otherwise, claimed or not, the pool keeps buffers as above. Thread-safe.
//
//   cv::Mat pixels = BufferPool::shared().make(720, 1280, CV_8UC4);
//   BufferPool::Claim flow = BufferPool::shared().claim();   // ... flow.reset() at its end
class BufferPool : public cv::MatAllocator {
public:
    // Shared: copies hold the same claim, which ends with the last of them.
    using Claim = std::shared_ptr<void>;

    static constexpr std::size_t kMinPooledBytes = 256 * 1024;
    // A 12 MP decode, its document crop and a face frame's buffers, with room to spare.
    static constexpr std::size_t kMaxKeptBytes = 160 * 1024 * 1024;
    static constexpr std::size_t kKeptPerSize = 2;

    // The process's pool. It lives as long as the process, since matrices may outlive
    // any static object.
    static BufferPool& shared();

    // An uninitialised continuous matrix whose buffer comes from and goes back to the pool.
    cv::Mat make(int rows, int cols, int type);

    // Bytes held for reuse now, and how many buffers.
    std::size_t keptBytes() const;
    std::size_t keptCount() const;
    // Frees every kept buffer (matrices in use keep theirs).
    void purge();

    Claim claim();
    std::size_t claimCount() const;
    // Hands the allocator's free memory back to the system, as the end of the last claim does.
    static void returnFreeMemory();
    // Pooled buffers handed out and not yet back.
    std::size_t inUseCount() const;

    // cv::MatAllocator
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usageFlags) const override;
    bool allocate(cv::UMatData* data, cv::AccessFlag accessFlags, cv::UMatUsageFlags usageFlags) const override;
    void deallocate(cv::UMatData* data) const override;

private:
    BufferPool() = default;

    struct Kept {
        void* buffer;
        std::size_t capacity;
    };
    void* take(std::size_t bytes, std::size_t& capacity) const;
    void give(void* buffer, std::size_t capacity) const;
    // Adds a buffer to the kept ones (the lock held); gives those it pushes out, to free.
    std::vector<void*> keep(void* buffer, std::size_t capacity) const;
    void endClaim();

    mutable std::mutex mutex_;
    mutable std::vector<Kept> kept_;  // oldest first
    mutable std::size_t keptBytes_ = 0;
    mutable std::size_t inUse_ = 0;
    std::size_t claims_ = 0;
    // The last claim has ended and buffers are still in use: they are freed as they come back.
    mutable bool draining_ = false;
};

}  // namespace graphics
