#pragma once
// The PC's I/O port space: devices claim address ranges; the program calls In/Out.
#include <cstdint>
#include <vector>

namespace machine {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t Read(uint16_t port) = 0;
  virtual void Write(uint16_t port, uint8_t value) = 0;
};

struct PortAccess {
  bool write;
  uint16_t port;
  uint8_t value;
  uint64_t timeUs;
  bool operator==(const PortAccess&) const = default;
};

class PortBus {
 public:
  // Claims [first, last]; a later claim of the same address replaces the earlier one.
  void Map(uint16_t first, uint16_t last, PortDevice* device);
  void Unmap(PortDevice* device);

  // Inline: a capture loop makes several accesses per sample.
  uint8_t In(uint16_t port) {  // unmapped ports read 0xFF
    PortDevice* device = devices_[port];
    // An ISA read with nobody answering floats high.
    uint8_t value = device ? device->Read(port) : 0xFF;
    if (tracing_) Record(false, port, value);
    return value;
  }
  void Out(uint16_t port, uint8_t value) {
    // Trace before the device acts, so a write that triggers further I/O stays in order.
    if (tracing_) Record(true, port, value);
    if (PortDevice* device = devices_[port]) device->Write(port, value);
  }

  void SetTrace(bool on) { tracing_ = on; }
  const std::vector<PortAccess>& Trace() const { return trace_; }
  void ClearTrace() { trace_.clear(); }

  // A fresh bus: no devices, no trace.
  void Reset();

 private:
  void Record(bool write, uint16_t port, uint8_t value);

  PortDevice* devices_[65536] = {};
  bool tracing_ = false;
  std::vector<PortAccess> trace_;
};

// The machine's bus; constant-initialised, so it is there before any other static object.
extern PortBus thePortBus;
inline PortBus& ThePorts() {
  return thePortBus;
}
inline uint8_t In(uint16_t port) {
  return ThePorts().In(port);
}
inline void Out(uint16_t port, uint8_t value) {
  ThePorts().Out(port, value);
}

// RAII claim of a port range, for devices.
class PortClaim {
 public:
  PortClaim(PortBus& bus, uint16_t first, uint16_t last, PortDevice* device)
      : bus_(bus), device_(device) {
    bus_.Map(first, last, device);
  }
  ~PortClaim() { bus_.Unmap(device_); }
  PortClaim(const PortClaim&) = delete;
  PortClaim& operator=(const PortClaim&) = delete;

 private:
  PortBus& bus_;
  PortDevice* device_;
};

}  // namespace machine
