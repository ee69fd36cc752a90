// A dialog whose boxes show keys of setup.ini, bound by a table of one row per box: an edit
// box shows the value, a check box is checked when it is "1". Adding a setting to such a
// dialog takes a template row, an id and a binding row.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "settings/setup_keys.h"

struct BoxBinding {
    int box;
    const SetupKey& key;
    // For keys that came later: while empty and absent the key stays out of the file, so
    // an earlier setup.ini stays as it was.
    bool keepAbsentWhenEmpty = false;
};

class BoundDialog : public fw::Dialog {
protected:
    template <class T>
    BoundDialog(int templateId, const fw::MessageTable<T>& messages,
                std::span<const BoxBinding> bindings)
        : Dialog(templateId, messages), m_bindings(bindings) {}
    BoundDialog(int templateId, std::span<const BoxBinding> bindings)
        : Dialog(templateId), m_bindings(bindings) {}

    // Fills every bound box from its key. An edit box takes the stored value whole, even past
    // its typing limit, but a box holds at most kPathCapacity - 1 bytes of it.
    void LoadBoxes();

    // The box's value for its key: "1" or "0" for a check box; for an edit box its text, or
    // the stored value it was filled with while it still shows it, since a box cannot show
    // every stored byte (invalid Shift-JIS, duplicate code points) and a password must go
    // back to the file and the server exactly as it was.
    std::string BoxValue(int box);

    // Stores every bound box's value under its key, all with one save of setup.ini (each
    // save is made durable on disk). False when they were not stored.
    bool StoreBoxes();

private:
    bool IsCheckBox(int box) const;

    std::span<const BoxBinding> m_bindings;
    // Per edit box: the value read from setup.ini, and the text the box showed for it.
    struct StoredValue {
        int box;
        std::string stored, shown;
    };
    std::vector<StoredValue> m_storedValues;
};
