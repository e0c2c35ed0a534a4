object FormModule: TTestModule
  OldCreateOrder = False
  OnCreate = ModuleCreate
  AddinName = 'Quillpost'
  Height = 150
  Width = 215
  object Bar1: TTestBar
    Controls = <
      item
        OnClick = ItemClick
        Caption = 'Message'
      end>
    Left = 24
    Top = 16
  end
end
