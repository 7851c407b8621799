# Menu search: reading the front application's menus over accessibility,
# matching them, pressing an item, and the page the hub panel shows for it.
target_sources(FerrickHub PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MenuReadResult.h
  ${CMAKE_CURRENT_LIST_DIR}/MenuShortcut.h ${CMAKE_CURRENT_LIST_DIR}/MenuShortcut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuReader.h ${CMAKE_CURRENT_LIST_DIR}/MenuReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuItemPresser.h ${CMAKE_CURRENT_LIST_DIR}/MenuItemPresser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuReadWorker.h ${CMAKE_CURRENT_LIST_DIR}/MenuReadWorker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuItemFindSource.h ${CMAKE_CURRENT_LIST_DIR}/MenuItemFindSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuSearchStatusText.h ${CMAKE_CURRENT_LIST_DIR}/MenuSearchStatusText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppIdentity.h
  ${CMAKE_CURRENT_LIST_DIR}/FrontmostAppTracker.h ${CMAKE_CURRENT_LIST_DIR}/FrontmostAppTracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LiveMenuSearchContext.h ${CMAKE_CURRENT_LIST_DIR}/LiveMenuSearchContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuSearchModel.h ${CMAKE_CURRENT_LIST_DIR}/MenuSearchModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuSearchRowPresentation.h ${CMAKE_CURRENT_LIST_DIR}/MenuSearchRowPresentation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuSearchKeyRouting.h
  ${CMAKE_CURRENT_LIST_DIR}/MenuSearchRowButton.h ${CMAKE_CURRENT_LIST_DIR}/MenuSearchRowButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuSearchView.h ${CMAKE_CURRENT_LIST_DIR}/MenuSearchView.cpp
)
