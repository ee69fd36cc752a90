/*
 * Binds dialog boxes to setup.ini keys. LoadBoxes fills the boxes and remembers each text box's
 * stored value beside what the box displays. StoreBoxes writes every value back in one save, using
 * that memory so that an untouched box stores its original value.
 */
#include "setup/bound_dialog.h"

#include <algorithm>
#include <utility>

#include "framework/resources.h"

void BoundDialog::LoadBoxes() {
    m_storedValues.clear();
    for (const BoxBinding& binding : m_bindings) {
        const std::string value =
            ReadSetupKey(binding.key, std::min(binding.key.capacity, kPathCapacity));
        if (IsCheckBox(binding.box)) {
            GetButton(binding.box).SetCheck(value == "1");
        } else {
            SetDlgItemText(binding.box, value);
            // shown is read back from the box, which may display the text differently; BoxValue
            // compares against it.
            m_storedValues.push_back({binding.box, value, GetDlgItemText(binding.box)});
        }
    }
}

std::string BoundDialog::BoxValue(int box) {
    if (IsCheckBox(box)) return GetButton(box).IsChecked() ? "1" : "0";
    std::string text = GetDlgItemText(box);
    for (const StoredValue& value : m_storedValues) {
        if (value.box == box && value.shown == text) return value.stored;
    }
    return text;
}

bool BoundDialog::StoreBoxes() {
    std::vector<SetupValue> values;
    for (const BoxBinding& binding : m_bindings) {
        std::string value = BoxValue(binding.box);
        // An empty box never creates a key the file did not already hold.
        if (binding.keepAbsentWhenEmpty && value.empty() && !IsSetupKeyStored(binding.key))
            continue;
        values.push_back({binding.key, std::move(value)});
    }
    return WriteSetupKeys(values);
}

bool BoundDialog::IsCheckBox(int box) const {
    // A missing template or control counts as a text box.
    const fw::DialogTemplate* layout = fw::FindDialog(TemplateId());
    const fw::ControlTemplate* control = layout ? layout->Control(box) : nullptr;
    return control && control->kind == fw::ControlKind::CheckBox;
}
