#pragma once
// Nibs: a registry of C++ builders by nib name. Loading a nib runs its
// builder with the owner; the builder returns the top-level objects and the
// outlets to connect on the owner. The loader connects them (setOutlet) and
// then sends awakeFromNib to every object made (top-level objects and the
// views inside them).
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UIResponder.h"

class UINib {
public:
    struct Contents {
        std::vector<std::shared_ptr<UIResponder>> topLevelObjects;
        std::vector<std::pair<std::string, std::shared_ptr<UIResponder>>> outlets;
    };
    using Builder = std::function<Contents(const std::shared_ptr<UIResponder>& owner)>;

    static void registerNib(const std::string& name, Builder builder);
    static void unregisterNib(const std::string& name);
    static bool hasNib(const std::string& name);

    // Nothing when no builder is registered under the name.
    static std::shared_ptr<UINib> nibWithNibName(const std::string& name);
    // The top-level objects; an unknown name logs and answers none.
    static std::vector<std::shared_ptr<UIResponder>> loadNibNamed(const std::string& name,
                                                                  const std::shared_ptr<UIResponder>& owner);

    explicit UINib(std::string name, Builder builder) : _name(std::move(name)), _builder(std::move(builder)) {}
    const std::string& name() const { return _name; }
    std::vector<std::shared_ptr<UIResponder>> instantiateWithOwner(const std::shared_ptr<UIResponder>& owner) const;

private:
    std::string _name;
    Builder _builder;
};
