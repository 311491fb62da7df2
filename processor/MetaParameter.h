#pragma once

#include <utility>

// A parameter whose change may move other parameters (the randomizer moves
// all five levels), so hosts are told not to record it blindly.
template <typename T>
class MetaParameter : public T
{
public:
    template <typename... Args>
    explicit MetaParameter(Args&&... args) : T(std::forward<Args>(args)...)
    {
    }

    ~MetaParameter() override = default;

    bool isMetaParameter() const override { return true; }
};
