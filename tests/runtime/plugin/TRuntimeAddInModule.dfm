object RuntimeAddInModule: TRuntimeAddInModule
  OldCreateOrder = False
  AddinName = 'Quillpost Runtime'
  OnCreate = ModuleCreate
  Height = 150
  Width = 215
  object Events: TzebOEEvents
    OnExplorerActivate = ExplorerActivate
    OnExplorerDeactivate = ExplorerDeactivate
    OnInspectorActivate = InspectorActivate
    OnInspectorClose = InspectorClose
    OnInspectorDeactivate = InspectorDeactivate
    OnInspectorSend = InspectorSend
    OnSelectionChange = SelectionChange
    OnNewInspector = NewInspector
  end
  object SecondEvents: TzebOEEvents
    OnInspectorSend = SecondSend
  end
  object Menubar: TzebOEExplorerMenubar
    Controls = <
      item
        Caption = 'Tools'
        Controls = <
          item
            Caption = 'Send check'
          end>
      end>
  end
  object Toolbar: TzebOEExplorerToolbar
    Controls = <
      item
        ToolTip = 'The last event the add-in heard'
        Caption = 'Runtime log'
      end>
    ToolbarName = 'Runtime'
  end
  object WindowToolbar: TzebOEInspectorToolbar
    Controls = <
      item
        OnClick = WindowButtonClick
        Caption = 'Window button'
      end>
    ToolbarName = 'Window tools'
  end
  object WindowMenubar: TzebOEInspectorMenubar
    Controls = <
      item
        Caption = 'File'
      end
      item
        Caption = 'Edit'
      end
      item
        Caption = 'View'
      end
      item
        Caption = 'Insert'
      end
      item
        Caption = 'Format'
      end
      item
        Caption = 'Tools'
        Controls = <
          item
            OnClick = WindowItemClick
            Caption = 'Window command'
          end>
      end
      item
        Caption = 'Message'
      end
      item
        Caption = 'Help'
      end>
  end
end
