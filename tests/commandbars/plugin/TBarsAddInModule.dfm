object BarsAddInModule: TBarsAddInModule
  OldCreateOrder = False
  AddinName = 'Quillpost Bars'
  OnCreate = ModuleCreate
  Height = 150
  Width = 215
  object Menubar: TzebOEExplorerMenubar
    Controls = <
      item
        Caption = 'File'
      end
      item
        Caption = 'Message'
        Controls = <
          item
            BeginGroup = True
            OnClick = CommandClick
            Style = misCheckedButton
            Caption = 'Bars command'
          end>
      end>
  end
  object Toolbar: TzebOEExplorerToolbar
    Controls = <
      item
        OnClick = CommandClick
        Controls = <
          item
            OnClick = CommandClick
            Caption = 'Bars entry'
          end>
        Style = bsSplitButtonPopup
        ToolTip = 'Runs the bars command'
        Caption = 'Bars button'
      end>
    TextPosition = tpRight
    ToolbarName = 'Bars'
  end
end
