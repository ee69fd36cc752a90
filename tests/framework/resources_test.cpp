/*
 * Checks that res::FindDialog finds a template for each dialog id in the list, naming any id that
 * is missing.
 */
#include <gtest/gtest.h>

#include "resources/templates.h"

namespace {

TEST(Resources, EveryTemplateIsThere) {
    for (int id : {IDD_ABOUT, IDD_SEND, IDD_RECIPIENT, IDD_ADDRESS_BOOK, IDD_ADDRESS_EDIT,
                   IDD_SETUP, IDD_RECV, IDD_RECV_ABOUT}) {
        EXPECT_NE(res::FindDialog(id), nullptr) << id;
    }
}

}  // namespace
