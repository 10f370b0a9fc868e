#pragma once

#include <cstddef>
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
// all are kept; beyond that the buffers returned longest ago are freed. Buffers under
// kMinPooledBytes come straight from malloc, which keeps small blocks anyway. A reused
// buffer holds old pixels: every user writes or clears what it reads. Thread-safe.
//
//   cv::Mat pixels = BufferPool::shared().make(720, 1280, CV_8UC4);
class BufferPool : public cv::MatAllocator {
public:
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

    mutable std::mutex mutex_;
    mutable std::vector<Kept> kept_;  // oldest first
    mutable std::size_t keptBytes_ = 0;
};

}  // namespace graphics
