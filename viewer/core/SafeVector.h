// A vector of listener pointers that is its own lock; users lock it around every walk and change.
#pragma once

#include <algorithm>
#include <vector>

#include "viewer/core/LocalMutex.h"

template <class T>
class SafeVector : public std::vector<T*>, public LocalMutex {
 public:
  void addElement(T* element) { this->push_back(element); }
  void removeElement(T* element) {
    auto it = std::find(this->begin(), this->end(), element);
    if (it != this->end()) this->erase(it);
  }
};
