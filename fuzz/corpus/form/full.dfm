object Module1: TTestModule
  OnCreate = ModuleCreate
  AddinName = 'Quillpost'
  RegisterForAllUsers = True
  object Images1: TImageList
    Tag = 3
    Height = 2
    Width = 2
  end
  object Bar1: TTestBar
    Color = 255
    Controls = <
      item
        BeginGroup = True
        Checked = True
        ControlTag = '{08E9CBF1-17E9-4E56-B6EF-1E3F823075CA}'
        Enabled = False
        Tag = -7
        OnClick = ItemClick
        Controls = <
          item
            Controls = <>
            Style = tsPopup
            Caption = 'Quillpost...     Ctrl+S'
          end>
        WideText = 'Gr'#252#223'e '#8364
        Caption = 'It''s'#13#10'two lines'
      end
      item
        Controls = <>
        Caption = ''
      end>
    Count = -2147483648
    Font.Height = -13
    Font.Name = 'Arial'
    Font.Lines = (
      'first'
      ''
      'third')
    Images = Images1
    Kinds = [tkCompose]
    OnChange = BarChange
    Title = 'A title that is long enough to be continued on a second line of ' +
      'the form'
    Visible = False
    Left = 24
    Top = 16
  end
end
