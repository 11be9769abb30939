// A tone operator of the scene for a test: published as the host's
// tone-operator core interface while it lives, its exposure control of a
// fixed physical unit. Main thread.
#pragma once
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/ToneOperator.h"

class SceneToneOperator : public ToneOperatorInterface {
public:
  explicit SceneToneOperator(float unit) : op(unit) { RegisterCOREInterface(toneOperatorInterfaceID(), this); }
  ~SceneToneOperator() { RegisterCOREInterface(toneOperatorInterfaceID(), nullptr); }
  SceneToneOperator(const SceneToneOperator&) = delete;
  SceneToneOperator& operator=(const SceneToneOperator&) = delete;
  ToneOperator* GetToneOperator() const override { return const_cast<Operator*>(&op); }

private:
  struct Operator : ToneOperator {
    explicit Operator(float u) : unit(u) {}
    float GetPhysicalUnit(TimeValue, Interval&) const override { return unit; }
    float unit;
  } op;
};
