object frmAbout: TfrmAbout
  BorderIcons = [biSystemMenu]
  BorderStyle = bsDialog
  Caption = 'Quillpost for Outlook Express'
  ClientHeight = 375
  ClientWidth = 288
  Color = 16777215
  Font.Color = 0
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Image: TImage
    Left = 0
    Top = 0
    Width = 288
    Height = 375
    Stretch = True
  end
  object pnlProductName: TPanel
    Left = 24
    Top = 24
    Width = 240
    Height = 72
    Color = 15061185
    object lblProductName: TLabel
      Left = 8
      Top = 4
      Width = 224
      Height = 64
      Alignment = taCenter
      Caption = 'Quillpost'#13#10'for Outlook Express'#13#10'and Windows Mail'
      Font.Color = 0
      Font.Height = -13
      Font.Name = 'MS Sans Serif'
      Font.Style = [fsBold]
      Layout = tlCenter
      ParentFont = False
      WordWrap = True
    end
  end
  object pnlVersion: TPanel
    Left = 24
    Top = 108
    Width = 240
    Height = 24
    Color = 15061185
    object ElLabel1: TLabel
      Left = 8
      Top = 5
      Width = 110
      Height = 14
      Alignment = taRightJustify
      Caption = 'Version: '
    end
    object lblVersion2: TLabel
      Left = 120
      Top = 5
      Width = 112
      Height = 14
    end
  end
  object ElHTMLLabel1: THTMLLabel
    Left = 24
    Top = 148
    Width = 240
    Height = 100
    Caption = 
      '<p align=center>More add-ins for Outlook Express<br>and Windows Ma' +
      'il are waiting for you at<br><a href="https://www.zebworks.com/">' +
      'www.zebworks.com</a></p>'
    OnLinkClick = ElHTMLLabel1LinkClick
  end
  object lblSupport: TLinkLabel
    Left = 24
    Top = 264
    Width = 112
    Height = 14
    Caption = 'Support'
  end
  object lblHomePage: TLinkLabel
    Left = 152
    Top = 264
    Width = 112
    Height = 14
    Alignment = taRightJustify
    Caption = 'Home page'
  end
  object lblCopy: TLabel
    Left = 24
    Top = 292
    Width = 240
    Height = 14
    Alignment = taCenter
    Caption = 'Copyright '#169' %s Zebworks'
  end
  object btnOK: TButton
    Left = 106
    Top = 330
    Width = 75
    Height = 25
    Cancel = True
    Caption = 'OK'
    Default = True
    ModalResult = 1
  end
end
