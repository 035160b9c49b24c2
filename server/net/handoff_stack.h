#pragma once
// Hands values from many threads to one consumer thread without a lock: producers push with
// one compare-and-swap, the consumer takes everything pushed so far at once and gets it
// oldest first. The consumer sleeps until a push finds the stack empty, so a busy producer
// side costs one wake-up per batch, not one per value.
//
//   HandoffStack<std::string> lines;
//   lines.Push(new HandoffStack<std::string>::Node{.value = line});    // any thread
//   lines.WaitForWork();  for (auto* n = lines.TakeAll(); n;) { ...; delete std::exchange(n,
//   n->next); }
//
// Not for: more than one consumer.

#include <atomic>

namespace server {

template <class T>
class HandoffStack {
  public:
    struct Node {
        T value;
        Node* next = nullptr;
    };

    // Any thread. The node is the consumer's from here on.
    void Push(Node* node) {
        // Once the swap lands the consumer may take and free the node at any moment, so
        // whether the stack was empty is read from the local copy, never from the node.
        Node* previous = head_.load(std::memory_order_relaxed);
        do {
            node->next = previous;
        } while (!head_.compare_exchange_weak(previous, node, std::memory_order_release,
                                              std::memory_order_relaxed));
        if (previous == nullptr) {
            Wake();
        }
    }
    // The consumer: every node pushed so far, oldest first (nullptr when none).
    Node* TakeAll() {
        Node* newest = head_.exchange(nullptr, std::memory_order_acquire);
        Node* oldest = nullptr;
        while (newest) {
            Node* next = newest->next;
            newest->next = oldest;
            oldest = newest;
            newest = next;
        }
        return oldest;
    }
    // The consumer: returns once something may have been pushed, or Wake was called.
    void WaitForWork() {
        signal_.wait(false, std::memory_order_acquire);
        signal_.store(false, std::memory_order_relaxed);
    }
    // Wakes the consumer (also to let it see that it should stop).
    void Wake() {
        signal_.store(true, std::memory_order_release);
        signal_.notify_one();
    }

  private:
    std::atomic<Node*> head_{nullptr};
    std::atomic<bool> signal_{false};
};

}  // namespace server
