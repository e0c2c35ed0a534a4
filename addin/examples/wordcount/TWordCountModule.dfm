object WordCountModule: TWordCountModule
  OldCreateOrder = False
  AddinName = 'Word Count'
  OnCreate = ModuleCreate
  OnAddinStartupComplete = StartupComplete
  Height = 150
  Width = 215
  object Images: TImageList
  end
  object Events: TzebOEEvents
    OnSelectionChange = SelectionChange
  end
  object Menubar: TzebOEExplorerMenubar
    Controls = <
      item
        Caption = 'Tools'
        Controls = <
          item
            BeginGroup = True
            Enabled = False
            OnClick = CountClick
            Caption = 'Word count'
          end>
      end>
  end
  object Toolbar: TzebOEExplorerToolbar
    Controls = <
      item
        Enabled = False
        OnClick = CountClick
        ImageIndex = 0
        ToolTip = 'How many words the selected message has'
        Caption = 'Word count'
      end>
    Images = Images
    TextPosition = tpRight
    ToolbarName = 'Word Count'
  end
end
