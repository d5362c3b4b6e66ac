// CRegStore's own rules: which roots it takes, when it keeps a key path, and that every
// operation opens the key afresh.
#include "app/reg_store.h"

#include "temp_registry.h"

namespace {

using platform::RegistryRoot;
using RegStore = TempRegistry;

// Only CurrentUser, Users and LocalMachine are taken; CurrentUser is the starting root, and a
// refused SetRoot returns false without changing the root.
TEST_F(RegStore, AcceptsOnlyTheThreeRoots) {
    CRegStore store;
    EXPECT_EQ(store.Root(), RegistryRoot::CurrentUser);
    EXPECT_TRUE(store.SetRoot(RegistryRoot::Users));
    EXPECT_FALSE(store.SetRoot(RegistryRoot::ClassesRoot));
    EXPECT_FALSE(store.SetRoot(RegistryRoot::CurrentConfig));
    EXPECT_EQ(store.Root(), RegistryRoot::Users) << "a refused root leaves the previous one";
    EXPECT_TRUE(store.SetRoot(RegistryRoot::LocalMachine));
    EXPECT_TRUE(store.SetRoot(RegistryRoot::CurrentUser));
}

// SetKeyPath stores the path only when the key opens: opening without create fails for a missing
// key and writes no file, while creating adds the key to the saved file.
TEST_F(RegStore, KeyPathIsStoredOnlyWhenTheKeyOpens) {
    CRegStore store;
    EXPECT_FALSE(store.SetKeyPath("Software\\Missing", false));
    EXPECT_EQ(store.KeyPath(), "");
    EXPECT_FALSE(std::filesystem::exists(file_)) << "opening creates nothing";

    EXPECT_TRUE(store.SetKeyPath("Software\\Made", true));
    EXPECT_EQ(store.KeyPath(), "Software\\Made");
    EXPECT_NE(Saved().FindKey("HKEY_CURRENT_USER\\Software\\Made"), nullptr);

    EXPECT_FALSE(store.SetKeyPath("Software\\Missing", false));
    EXPECT_EQ(store.KeyPath(), "Software\\Made") << "a failed open keeps the stored path";
    // Paths with an empty component or a leading backslash are refused even when creating.
    EXPECT_FALSE(store.SetKeyPath("Software\\\\Bad", true));
    EXPECT_FALSE(store.SetKeyPath("\\Software", true));
    EXPECT_EQ(store.KeyPath(), "Software\\Made");

    // The empty path opens and clears the stored path.
    EXPECT_TRUE(store.SetKeyPath("", false));
    EXPECT_EQ(store.KeyPath(), "");

    // A parent that is only implied by its subkey opens too.
    EXPECT_TRUE(store.SetKeyPath("software", false));
}

// LocalMachine values go to machine.reg in the same folder and leave the user file untouched;
// switching back to CurrentUser does not see the key.
TEST_F(RegStore, OtherRootsLiveInFilesBesideTheUserFile) {
    CRegStore store;
    ASSERT_TRUE(store.SetRoot(RegistryRoot::LocalMachine));
    ASSERT_TRUE(store.SetKeyPath("Software\\Brackenfold", true));
    EXPECT_TRUE(store.WriteInt32("N", 5));
    EXPECT_FALSE(std::filesystem::exists(file_));
    const auto machine = platform::RegFile::Parse(ReadBytes(folder_ / "machine.reg"));
    ASSERT_TRUE(machine.has_value());
    EXPECT_EQ(machine->FindKey("HKEY_LOCAL_MACHINE\\Software\\Brackenfold")->FindValue("N")->data,
              (std::vector<std::uint8_t>{5, 0, 0, 0}));
    EXPECT_EQ(store.ReadInt32("N", 0), 5);

    ASSERT_TRUE(store.SetRoot(RegistryRoot::CurrentUser));
    EXPECT_FALSE(store.SetKeyPath("Software\\Brackenfold", false));
}

// The store keeps no open key: each read or write finds the key again, so once the file is removed
// reads return the given defaults and writes fail without recreating the file.
TEST_F(RegStore, EachOperationOpensTheKeyAgain) {
    CRegStore store;
    ASSERT_TRUE(store.SetKeyPath("Software\\Brackenfold\\Settings", true));
    EXPECT_TRUE(store.WriteInt32("HUE", 9));
    store.WriteText("SavedDir", "/x");
    EXPECT_EQ(store.ReadInt32("HUE", 0), 9);
    EXPECT_EQ(store.ReadText("SavedDir", "default"), "/x");

    // The key disappears behind the store's back: reads give the defaults, writes fail.
    std::filesystem::remove(file_);
    EXPECT_EQ(store.ReadInt32("HUE", -3), -3);
    EXPECT_EQ(store.ReadText("SavedDir", "default"), "default");
    EXPECT_FALSE(store.WriteInt32("HUE", 1));
    store.WriteText("SavedDir", "/y");
    EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(RegStore, NamesTheFileCannotHoldAreRefused) {
    CRegStore store;
    ASSERT_TRUE(store.SetKeyPath("K", true));
    // A name holding a NUL or invalid UTF-8, and a path holding a line break, are refused; only ok
    // is stored.
    EXPECT_FALSE(store.WriteInt32(std::string("a\0b", 3), 1));
    EXPECT_FALSE(store.WriteInt32("\xC3", 1));
    EXPECT_FALSE(store.SetKeyPath("K\nL", true));
    EXPECT_TRUE(store.WriteInt32("ok", 1));
    EXPECT_EQ(Saved().FindKey("HKEY_CURRENT_USER\\K")->values.size(), 1u);
}

}  // namespace
