#pragma once

#include "AddressSanitizer.h"

#include <cstddef>
#include <new>

// Under AddressSanitizer every node goes back to the heap, whose quarantine keeps it out of use for
// a while: a walk still standing on a released node is reported instead of meeting the node again
// in another cell's list.
inline constexpr bool nodePoolKeepsSpares = !builtWithAddressSanitizer;

// An allocator for the cells' lists of things. Every moving thing steps off its cells and on again
// each step; a node taken off a list waits here for the next one instead of going back to the heap,
// so once the lists have grown a registration allocates nothing. The game runs on one thread, and
// the nodes kept stay reachable until the program ends.
template <typename T> class NodePool
{
  public:
    using value_type = T;

    NodePool() noexcept = default;
    template <typename U> NodePool(const NodePool<U>&) noexcept {}

    T* allocate(std::size_t count)
    {
        if (nodePoolKeepsSpares && count == 1 && spare != nullptr)
        {
            Spare* node = spare;
            spare = node->next;
            return reinterpret_cast<T*>(node);
        }
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }

    void deallocate(T* node, std::size_t count) noexcept
    {
        if (!nodePoolKeepsSpares || count != 1)
        {
            ::operator delete(node);
            return;
        }
        Spare* kept = reinterpret_cast<Spare*>(node);
        kept->next = spare;
        spare = kept;
    }

  private:
    struct Spare
    {
        Spare* next;
    };
    static_assert(sizeof(T) >= sizeof(Spare), "a node must hold the link of the spare list");

    static inline Spare* spare = nullptr;
};

template <typename T, typename U> bool operator==(const NodePool<T>&, const NodePool<U>&)
{
    return true;
}

template <typename T, typename U> bool operator!=(const NodePool<T>&, const NodePool<U>&)
{
    return false;
}
