// Named popups shown through the popup database of the scene on screen.

#include "module/networking/ScenePopupPresenter.h"

#include "engine/base/log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Runtime.h"
#include "engine/ui/Popup.h"
#include "engine/ui/PopupManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelk {
namespace {

// A popup database with one inactive popup per name, as a scene brings it.
engine::Handle<engine::PopupManager> MakePopupDatabase(const std::vector<std::string>& names) {
    engine::Handle<engine::GameObject> root = engine::GameObject::Create("Popups");
    for (const std::string& name : names) {
        engine::Handle<engine::GameObject> object = engine::GameObject::Create(name, *root);
        object->AddComponent<engine::Popup>();
        object->SetActive(false);
    }
    return root->AddComponent<engine::PopupManager>();
}

TEST(ScenePopupPresenterTest, ThePopupOfTheGivenNameIsShownAtOnce) {
    engine::testing::Runtime runtime;
    engine::Handle<engine::PopupManager> popups =
        MakePopupDatabase({"ExitCreationPopup", "ErrorCollectingTrelk"});
    ScenePopupPresenter presenter;
    presenter.ShowPopup(TrelkConstants::PopupName::ErrorCollectingTrelk);
    const std::vector<engine::Popup*> visible = popups->VisiblePopups();
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0]->GetPopupName(), "ErrorCollectingTrelk");
}

TEST(ScenePopupPresenterTest, WithoutADatabaseOnScreenOrThePopupAnErrorNamesIt) {
    engine::testing::Runtime runtime;
    engine::ScopedLogCapture logs;
    ScenePopupPresenter presenter;
    presenter.ShowPopup(TrelkConstants::PopupName::ErrorCollectingTrelk);
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                              "No popup manager is on screen to show ErrorCollectingTrelk"));

    engine::Handle<engine::PopupManager> popups = MakePopupDatabase({"ExitCreationPopup"});
    presenter.ShowPopup(TrelkConstants::PopupName::ErrorCollectingTrelk);
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "ErrorCollectingTrelk"));
    EXPECT_TRUE(popups->VisiblePopups().empty());
}

}  // namespace
}  // namespace trelk
