// Keystrokes waiting to be read, oldest first, as a keyboard controller's
// buffer holds them: a key pressed while the buffer is full is dropped.
#pragma once

namespace platform {

template <int Capacity> class KeyQueue {
  public:
    void push(int character) {
        if (count_ < Capacity) {
            keys_[(head_ + count_) % Capacity] = character;
            ++count_;
        }
    }

    // The oldest key, taken out of the queue; only when one is waiting.
    int pop() {
        const int character = keys_[head_];
        head_ = (head_ + 1) % Capacity;
        --count_;
        return character;
    }

    int size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear() { head_ = count_ = 0; }

  private:
    int keys_[Capacity]{};
    int head_ = 0;
    int count_ = 0;
};

} // namespace platform
