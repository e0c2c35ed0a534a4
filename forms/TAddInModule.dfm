object AddInModule: TAddInModule
  OldCreateOrder = False
  OnCreate = zebOECOMAddInModuleCreate
  AddinName = 'Quillpost'
  OnAddinInitialize = zebOECOMAddInModuleAddinInitialize
  OnAddinStartupComplete = zebOECOMAddInModuleAddinStartupComplete
  OnAddinFinalize = zebOECOMAddInModuleAddinFinalize
  OnError = zebOECOMAddInModuleError
  Height = 150
  Width = 215
  object ExplorerMenubar: TzebOEExplorerMenubar
    Controls = <
      item
        ControlTag = '{A2C1837D-20C0-4962-A1E4-4CCF51D1287E}'
        Caption = 'File'
      end
      item
        ControlTag = '{D678A58B-088B-436B-A0EC-84832FAA885C}'
        Caption = 'Edit'
      end
      item
        ControlTag = '{A082800D-B443-4DC8-A1BC-EE9C16436758}'
        Caption = 'View'
      end
      item
        ControlTag = '{E85F22AD-FEE6-458F-85A0-018544834EDE}'
        Caption = 'Tools'
      end
      item
        ControlTag = '{08E9CBF1-17E9-4E56-B6EF-1E3F823075CA}'
        Controls = <
          item
            ControlTag = '{FB9BA05C-DD17-4C28-BDFD-B8BAC626A347}'
            OnClick = zebOEExplorerToolbar1Controls0Click
            Caption = 'Quillpost...     Ctrl+S'
          end>
        Caption = 'Message'
      end
      item
        ControlTag = '{2CD27749-1D35-45B1-8419-EDDCBD0E9C1F}'
        Caption = 'Help'
      end>
  end
  object zebOEEvents: TzebOEEvents
    OnSelectionChange = zebOEEventsSelectionChange
    OnNewInspector = zebOEEventsNewInspector
    OnInspectorClose = zebOEEventsInspectorClose
    OnInspectorSend = zebOEEventsInspectorSend
  end
  object ExplorerToolbar: TzebOEExplorerToolbar
    Controls = <
      item
        ControlTag = '{9B84E6D2-0AB3-4A18-AFA3-6A9030880D91}'
        OnClick = ExplorerToolbarControls0Click
        ToolTip = 'Quillpost...  (Ctrl+S)'
        Caption = 'Quillpost...'
      end>
    TextPosition = tpRight
    ToolbarName = 'www.zebworks.com'
  end
end
