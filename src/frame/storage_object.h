// The skeleton every storage class shares: the host's interface as primary
// base (CreateObject hands out a pointer to it), the object head, the log
// switch, and the deleting destructor in the interface's last slot.
#ifndef LOBBYSTORE_FRAME_STORAGE_OBJECT_H_
#define LOBBYSTORE_FRAME_STORAGE_OBJECT_H_

#include <cstdint>
#include <new>

#include "frame/log_switch.h"
#include "lobbystore/interfaces.h"

namespace lobbystore {

template <typename Derived, typename Interface, uint32_t kClassId>
class StorageObject : public Interface, public LogSwitch {
 public:
  using InterfaceType = Interface;
  static constexpr uint32_t kId = kClassId;

  int32_t LS_CALL GetVersion() override { return 1; }
  uint32_t LS_CALL GetClassId() override { return kClassId; }
  void LS_CALL Release() override { Destroy(1); }

  // Ends the object; bit 0 of flags also frees its memory.
  void* LS_CALL Destroy(uint32_t flags) override {
    Derived* self = static_cast<Derived*>(this);
    if (flags & 1u) {
      delete self;
    } else {
      self->~Derived();
    }
    return self;
  }

  LogSwitch& log() { return *this; }
  const LogSwitch& log() const { return *this; }

 protected:
  StorageObject() = default;
  ~StorageObject() = default;
};

// The further base of the three classes that the host may also end through
// a pointer of its own: a virtual destructor and one field, nothing else.
class DestructibleBase {
 public:
  virtual ~DestructibleBase() = default;

 private:
  [[maybe_unused]] uint32_t reserved_ = 0;
};

}  // namespace lobbystore

#endif  // LOBBYSTORE_FRAME_STORAGE_OBJECT_H_
