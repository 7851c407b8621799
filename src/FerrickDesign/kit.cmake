# The component kit: style shapes, inks and plates, buttons, cards, settings
# structure and controls, and the symbol catalogue.
target_sources(FerrickDesign PRIVATE
  DSStyleShape.h DSStyleShape.cpp
  DSRoundedRectangle.h DSRoundedRectangle.cpp
  DSFrameInk.h DSFrameInk.cpp
  DSInk.h DSInk.cpp
  DSPlate.h DSPlate.cpp
  DSGlassBackground.h DSGlassBackground.cpp
  DSShadow.h DSShadow.cpp
  DSMotion.h DSMotion.cpp
  DSCrossFade.h DSCrossFade.cpp
  DSStaggeredEntrance.h DSStaggeredEntrance.cpp
  DSKit.h DSKit.cpp
  DSLayout.h DSLayout.cpp
  DSSymbolCatalogue.h DSSymbolCatalogue.cpp
  DSButton.h DSButton.cpp
  DSBorderedButton.h DSBorderedButton.cpp
  DSPressableButton.h DSPressableButton.cpp
  DSCard.h DSCard.cpp
  DSTint.h DSTint.cpp
  DSMonospacedDigits.h DSMonospacedDigits.cpp
  DSBadge.h DSBadge.cpp
  DSIconTile.h DSIconTile.cpp
  DSSectionLabel.h DSSectionLabel.cpp
  DSHoverCard.h DSHoverCard.cpp
  DSOverlayButton.h DSOverlayButton.cpp
  DSKeyboardReach.h DSKeyboardReach.cpp
  DSReadingOrder.h DSReadingOrder.cpp
  DSFocusReveal.h DSFocusReveal.cpp
  DSSpokenText.h DSSpokenText.cpp
  DSFieldLook.h DSFieldLook.cpp
  DSLabelLook.h DSLabelLook.cpp
  DSTextRoom.h DSTextRoom.cpp
  DSEmptyState.h DSEmptyState.cpp
  DSTextButton.h DSTextButton.cpp
  ScrollEdgeFade.h ScrollEdgeFade.cpp
  DSScrollEdgeFade.h DSScrollEdgeFade.cpp
  DSScrollIndicator.h DSScrollIndicator.cpp
  DSPageHeader.h DSPageHeader.cpp
  DSProgressBar.h DSProgressBar.cpp
  DSSettingsMetrics.h
  DSSettingsPage.h DSSettingsPage.cpp
  DSSettingsSection.h DSSettingsSection.cpp
  DSSettingsGroup.h DSSettingsGroup.cpp
  DSKeyedRows.h DSKeyedRows.cpp
  DSSettingsRowLayout.h DSSettingsRowLayout.cpp
  DSSettingsRow.h DSSettingsRow.cpp
  DSSettingsChoice.h DSSettingsChoice.cpp
  DSTextField.h DSTextField.cpp
  DSSegmented.h DSSegmented.cpp
  DSSlider.h DSSlider.cpp
  DSSwitch.h DSSwitch.cpp
  DSMenuChip.h DSMenuChip.cpp
  ThemeTile.h ThemeTile.cpp
  StyleTile.h StyleTile.cpp
)
target_link_libraries(FerrickDesign PUBLIC Qt6::Svg)

# The icon files the symbol catalogue maps to (DSSymbolCatalogue.cpp), copied
# from the npm icon set into the design resource folder; never committed.
set(_kit_icons
  accessibility airplay align-left archive arrow-right audio-waveform battery-full bell bookmark cable calendar check chevron-down
  chevron-left chevron-right chevron-up chevrons-up-down circle circle-arrow-down circle-check circle-dot
  circle-ellipsis circle-help circle-play circle-plus circle-user circle-x clipboard clipboard-copy clock code-xml
  coffee command copy download ellipsis eye eye-off fast-forward file file-text folder folder-plus gauge globe hand headphones
  history image images inbox info keyboard layers layout-grid link list list-checks list-filter lock mic mic-off
  mic-vocal minimize-2 minus monitor moon mouse-pointer-click music notepad-text paintbrush palette
  panel-bottom paperclip pause pin pin-off play plus power quote radio refresh-cw rewind rotate-cw search settings
  share shield-alert shield-check sliders-horizontal sparkles speaker square square-arrow-out-up-right square-check square-dashed star sun
  test-tubes timer trash-2 triangle-alert type undo-2 video volume-2 volume-x x zap)
set(_kit_icon_src ${ONDREL_NPM_DIR}/lucide-static/icons)
set(_kit_icon_dir ${FERRICK_DESIGN_BUNDLE_DIR}/Icons)
set(_kit_icon_outputs)
foreach(_icon IN LISTS _kit_icons)
  add_custom_command(
    OUTPUT ${_kit_icon_dir}/${_icon}.svg
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_kit_icon_dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_kit_icon_src}/${_icon}.svg ${_kit_icon_dir}/${_icon}.svg
    DEPENDS ${_kit_icon_src}/${_icon}.svg
    VERBATIM)
  list(APPEND _kit_icon_outputs ${_kit_icon_dir}/${_icon}.svg)
endforeach()
add_custom_command(
  OUTPUT ${_kit_icon_dir}/lucide-LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_kit_icon_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ONDREL_NPM_DIR}/lucide-static/LICENSE ${_kit_icon_dir}/lucide-LICENSE.txt
  DEPENDS ${ONDREL_NPM_DIR}/lucide-static/LICENSE
  VERBATIM)
add_custom_target(FerrickDesignIcons ALL DEPENDS ${_kit_icon_outputs} ${_kit_icon_dir}/lucide-LICENSE.txt)
add_dependencies(FerrickDesign FerrickDesignIcons)
