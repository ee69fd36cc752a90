#include "setup/bound_dialog.h"

#include <algorithm>

#include "framework/resources.h"

void BoundDialog::LoadBoxes() {
    storedValues_.clear();
    for (const BoxBinding& binding : bindings_) {
        const std::string value =
            ReadSetupKey(binding.key, std::min(binding.key.capacity, kPathCapacity));
        if (IsCheckBox(binding.box)) {
            GetButton(binding.box).SetCheck(value == "1");
        } else {
            SetDlgItemText(binding.box, value);
            storedValues_.push_back({binding.box, value, GetDlgItemText(binding.box)});
        }
    }
}

std::string BoundDialog::BoxValue(int box) {
    if (IsCheckBox(box)) return GetButton(box).IsChecked() ? "1" : "0";
    std::string text = GetDlgItemText(box);
    for (const StoredValue& value : storedValues_) {
        if (value.box == box && value.shown == text) return value.stored;
    }
    return text;
}

bool BoundDialog::StoreBoxes() {
    bool stored = true;
    for (const BoxBinding& binding : bindings_) {
        const std::string value = BoxValue(binding.box);
        if (binding.keepAbsentWhenEmpty && value.empty() && !IsSetupKeyStored(binding.key))
            continue;
        stored = WriteSetupKey(binding.key, value) && stored;
    }
    return stored;
}

bool BoundDialog::IsCheckBox(int box) const {
    const fw::DialogTemplate* layout = fw::FindDialog(TemplateId());
    const fw::ControlTemplate* control = layout ? layout->Control(box) : nullptr;
    return control && control->kind == fw::ControlKind::CheckBox;
}
