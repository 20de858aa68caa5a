<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>pixmira::Autofocus</name>
    <message>
        <location filename="../AutofocusSequence.h" line="20"/>
        <source>Nothing to focus on here</source>
        <translation>Zde není na co zaostřit</translation>
    </message>
    <message>
        <location filename="../AutofocusSequence.h" line="22"/>
        <source>Autofocus needs the live video, and none came from the capture device.</source>
        <translation>Automatické ostření potřebuje živé video a ze snímacího zařízení žádné nepřišlo.</translation>
    </message>
</context>
<context>
    <name>pixmira::FocusSeries</name>
    <message>
        <location filename="../FocusSeries.h" line="93"/>
        <source>The camera was lost during the focus series. The %1 slices taken were saved to %2.</source>
        <translation>Během série zaostření bylo spojení s fotoaparátem ztraceno. Pořízené řezy (%1) byly uloženy do %2.</translation>
    </message>
    <message>
        <location filename="../FocusSeries.h" line="96"/>
        <source>The focus series could not be saved: %1</source>
        <translation>Sérii zaostření nelze uložit: %1</translation>
    </message>
</context>
<context>
    <name>pixmira::TCameraPanel</name>
    <message>
        <location filename="../CameraPanel.cpp" line="392"/>
        <source>Erase memory card contents?</source>
        <translation>Smazat obsah paměťové karty?</translation>
    </message>
    <message>
        <location filename="../CameraPanel.h" line="77"/>
        <source>Camera not found.
<byte value="xd"/>1. Make sure that the camera is on, connected to your PC and switched to Camera Control Mode.
<byte value="xd"/>2. Press Connect button to continue.</source>
        <translation>Fotoaparát nebyl nalezen.
<byte value="xd"/>1. Zkontrolujte, že je fotoaparát zapnutý, připojený k počítači a přepnutý do režimu ovládání z počítače.
<byte value="xd"/>2. Pokračujte tlačítkem Připojit.</translation>
    </message>
    <message>
        <location filename="../CameraPanel.h" line="82"/>
        <source>Camera has been disconnected.
<byte value="xd"/>Check, whether the memory card is full if so free some space</source>
        <translation>Fotoaparát byl odpojen.
<byte value="xd"/>Zkontrolujte, zda není paměťová karta plná, a případně na ní uvolněte místo</translation>
    </message>
    <message>
        <location filename="../CameraPanel.h" line="85"/>
        <source>Camera control module isn&apos;t properly registered.</source>
        <translation>Modul pro ovládání fotoaparátu není správně zaregistrován.</translation>
    </message>
    <message>
        <location filename="../CameraPanel.h" line="87"/>
        <source>Memory card is full.
<byte value="xd"/>Make room for further capturing.</source>
        <translation>Paměťová karta je plná.
<byte value="xd"/>Uvolněte místo pro další snímky.</translation>
    </message>
    <message>
        <location filename="../CameraPanelCapture.cpp" line="45"/>
        <source>Downloading image %1%</source>
        <translation>Stahování obrázku %1%</translation>
    </message>
    <message>
        <location filename="../CameraPanelCapture.cpp" line="110"/>
        <source>Capturing image</source>
        <translation>Snímání obrázku</translation>
    </message>
    <message>
        <location filename="../CameraPanelCapture.cpp" line="150"/>
        <source>Opening</source>
        <translation>Otevírání</translation>
    </message>
    <message>
        <location filename="../CameraPanelCapture.cpp" line="162"/>
        <source>The picture from the camera could not be read: %1</source>
        <translation>Obrázek z fotoaparátu nelze přečíst: %1</translation>
    </message>
    <message>
        <location filename="../CameraPanelSettings.cpp" line="40"/>
        <source>Digital camera control panel - VISTAL </source>
        <translation>Ovládací panel digitálního fotoaparátu - VISTAL </translation>
    </message>
    <message>
        <location filename="../CameraPanelSettings.cpp" line="272"/>
        <source>Setting up profile</source>
        <translation>Nastavování profilu</translation>
    </message>
</context>
<context>
    <name>pixmira::TFocusSeriesRunner</name>
    <message>
        <location filename="../ui/FocusSeriesRunner.cpp" line="31"/>
        <source>The depth of field could not be measured in the live video around the current focus. Focus on the subject first (Autofocus), or choose the number of pictures.</source>
        <translation>Hloubku ostrosti nelze v živém videu kolem současného zaostření změřit. Nejprve zaostřete na předmět (Automatické ostření), nebo zvolte počet snímků.</translation>
    </message>
    <message>
        <location filename="../ui/FocusSeriesRunner.cpp" line="35"/>
        <source>The automatic number of pictures needs the live video, and none came from the capture device.</source>
        <translation>Automatický počet snímků potřebuje živé video a ze snímacího zařízení žádné nepřišlo.</translation>
    </message>
    <message>
        <location filename="../ui/FocusSeriesRunner.cpp" line="37"/>
        <source>Focus series: picture %1 of %2</source>
        <translation>Série zaostření: snímek %1 z %2</translation>
    </message>
    <message>
        <location filename="../ui/FocusSeriesRunner.cpp" line="38"/>
        <source>The focus series was cancelled. The %1 pictures taken were saved to %2.</source>
        <translation>Série zaostření byla přerušena. Pořízené snímky (%1) byly uloženy do %2.</translation>
    </message>
    <message>
        <location filename="../ui/FocusSeriesRunner.cpp" line="41"/>
        <source>The focus series could not be fused: %1</source>
        <translation>Sérii zaostření nelze sloučit: %1</translation>
    </message>
    <message>
        <location filename="../ui/FocusSeriesRunner.cpp" line="88"/>
        <source>The focus series settings</source>
        <translation>Nastavení série zaostření</translation>
    </message>
    <message>
        <location filename="../ui/FocusSeriesRunner.cpp" line="264"/>
        <source>The fused picture is in the main window. Its height map was saved as %1.</source>
        <translation>Sloučený obrázek je v hlavním okně. Jeho výšková mapa byla uložena jako %1.</translation>
    </message>
    <message>
        <location filename="../ui/FocusSeriesRunner.cpp" line="269"/>
        <source>Open height map</source>
        <translation>Otevřít výškovou mapu</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmFocusSeries</name>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="36"/>
        <source>Focus series</source>
        <translation>Série zaostření</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="41"/>
        <source>Around the current focus</source>
        <translation>Kolem současného zaostření</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="46"/>
        <source>±</source>
        <translation>±</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="48"/>
        <source>steps of</source>
        <translation>kroků po</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="50"/>
        <source>positions</source>
        <translation>polohách</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="55"/>
        <source>From near to far</source>
        <translation>Od blízka do dálky</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="62"/>
        <source>to</source>
        <translation>až</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="64"/>
        <source>in</source>
        <translation>v</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="66"/>
        <source>pictures</source>
        <translation>snímcích</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="71"/>
        <source>Number of pictures from the depth of field in the live video</source>
        <translation>Počet snímků podle hloubky ostrosti v živém videu</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="78"/>
        <source>Focus positions:</source>
        <translation>Polohy zaostření:</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="83"/>
        <source>Numbered files in a folder</source>
        <translation>Číslované soubory ve složce</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="83"/>
        <source>One TIFF stack (ImageJ, Fiji)</source>
        <translation>Jeden zásobník TIFF (ImageJ, Fiji)</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="84"/>
        <source>Keep the pictures as:</source>
        <translation>Uložit snímky jako:</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="89"/>
        <source>Browse...</source>
        <translation>Procházet...</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="94"/>
        <source>In the folder:</source>
        <translation>Do složky:</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="98"/>
        <source>Start</source>
        <translation>Spustit</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="99"/>
        <source>Cancel</source>
        <translation>Storno</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="159"/>
        <source>From %1 to %2, as many pictures as the depth of field needs</source>
        <translation>Od %1 do %2, tolik snímků, kolik hloubka ostrosti vyžaduje</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="165"/>
        <source>Pictures (%1): %2</source>
        <translation>Snímky (%1): %2</translation>
    </message>
    <message>
        <location filename="../ui/frmFocusSeries.cpp" line="172"/>
        <source>Keep the focus series in</source>
        <translation>Uložit sérii zaostření do</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmProgress</name>
    <message>
        <location filename="../ui/frmProgress.cpp" line="17"/>
        <source>Progress</source>
        <translation>Postup</translation>
    </message>
    <message>
        <location filename="../ui/frmProgress.cpp" line="23"/>
        <source>Capturing image</source>
        <translation>Snímání obrázku</translation>
    </message>
    <message>
        <location filename="../ui/frmProgress.cpp" line="112"/>
        <source>Waiting for the camera to answer (%1 s)...</source>
        <translation>Čekání na odpověď fotoaparátu (%1 s)...</translation>
    </message>
    <message>
        <location filename="../ui/frmProgress.cpp" line="95"/>
        <source>the next part of the picture</source>
        <translation>další části obrázku</translation>
    </message>
    <message>
        <location filename="../ui/frmProgress.cpp" line="37"/>
        <source>Cancel</source>
        <translation>Storno</translation>
    </message>
    <message>
        <location filename="../ui/frmProgress.cpp" line="97"/>
        <source>the picture to be taken</source>
        <translation>pořízení snímku</translation>
    </message>
    <message>
        <location filename="../ui/frmProgress.cpp" line="99"/>
        <source>the memory card to be erased</source>
        <translation>smazání paměťové karty</translation>
    </message>
    <message>
        <location filename="../ui/frmProgress.cpp" line="102"/>
        <source>the command %1</source>
        <translation>příkazu %1</translation>
    </message>
    <message>
        <location filename="../ui/frmProgress.cpp" line="113"/>
        <source>Waiting for the camera to answer (%1 s): %2</source>
        <translation>Čekání na odpověď fotoaparátu (%1 s): %2</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmSetup</name>
    <message>
        <location filename="../ui/frmSetup.cpp" line="52"/>
        <source>Settings</source>
        <translation>Nastavení</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="63"/>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="64"/>
        <source>Save current settings to profile:</source>
        <translation>Uložit aktuální nastavení do profilu:</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="71"/>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="71"/>
        <source>Microscope</source>
        <translation>Mikroskop</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="71"/>
        <source>Macro</source>
        <translation>Makro</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="71"/>
        <source>Custom</source>
        <translation>Vlastní</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="91"/>
        <source>Default profile settings:</source>
        <translation>Výchozí nastavení profilů:</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="92"/>
        <source>Restore</source>
        <translation>Obnovit</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="103"/>
        <source>Live image device</source>
        <translation>Zařízení živého obrazu</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="104"/>
        <source>Settings...</source>
        <translation>Nastavení...</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="111"/>
        <source>Profiles</source>
        <translation>Profily</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="117"/>
        <source>Camera type:</source>
        <translation>Typ fotoaparátu:</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="128"/>
        <source>Keep the image on memory card</source>
        <translation>zachovat obrázek na paměťové kartě</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="131"/>
        <source>Camera</source>
        <translation>Fotoaparát</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="150"/>
        <source>Folder for saving images</source>
        <translation>Složka pro ukládání obrázků</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="153"/>
        <source>Folder for saving results</source>
        <translation>Složka pro ukládání výsledků</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="157"/>
        <source>Changes will take affect at next start of the program.</source>
        <translation>Provedená nastavení se projeví až při dalším spuštění programu.</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="172"/>
        <source>Folders</source>
        <translation>Složky</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="282"/>
        <source>Do you want to save current settings to profile %1?</source>
        <translation>Chcete uložit současné nastavení do profilu %1?</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="185"/>
        <source>Wizard</source>
        <translation>Průvodce</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="187"/>
        <source>&amp;Ok</source>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="190"/>
        <source>&amp;Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="287"/>
        <source>Settings saved succesfully.</source>
        <translation>Nastavení bylo úspěšně uloženo.</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="292"/>
        <source>You are about to restore default profile settings.
<byte value="xd"/>Do you want to proceed?</source>
        <translation>Chystáte se obnovit výchozí nastavení profilů.
<byte value="xd"/>Chcete pokračovat?</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="298"/>
        <source>Default settings restored.</source>
        <translation>Výchozí nastavení bylo obnoveno.</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="305"/>
        <source>Select folder</source>
        <translation>Vyberte adresář</translation>
    </message>
    <message>
        <location filename="../ui/frmSetup.cpp" line="318"/>
        <source>The set-up wizard %1 could not be started.</source>
        <translation>Průvodce nastavením %1 nelze spustit.</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmVistalControl</name>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="43"/>
        <location filename="../ui/frmVistalControl.cpp" line="48"/>
        <location filename="../ui/frmVistalControl.cpp" line="745"/>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="44"/>
        <source>Fill-in</source>
        <translation>Vynucený</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="45"/>
        <source>Off</source>
        <translation>Vypnutý</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="46"/>
        <source>Red-eye reduction</source>
        <translation>Redukce č. očí</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="47"/>
        <location filename="../ui/frmVistalControl.cpp" line="677"/>
        <source>Macro</source>
        <translation>Makro</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="49"/>
        <source>Manual</source>
        <translation>Manuální</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="50"/>
        <source>Digital multi-zone</source>
        <translation>Digitální vícezónové</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="51"/>
        <source>Spot</source>
        <translation>Bodové</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="54"/>
        <source>Setting up profile</source>
        <translation>Nastavování profilu</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="55"/>
        <source>Capturing image</source>
        <translation>Snímání obrázku</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="56"/>
        <source>Opening</source>
        <translation>Otevírání</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="101"/>
        <source>Digital camera control panel</source>
        <translation>Ovládací panel digitálního fotoaparátu</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="646"/>
        <source>Focus series...</source>
        <translation>Série zaostření...</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="648"/>
        <source>Take pictures at several focus positions and fuse them into one sharp picture</source>
        <translation>Pořídit snímky v několika polohách zaostření a sloučit je do jednoho ostrého obrázku</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="667"/>
        <source>Connect</source>
        <translation>Připojit</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="668"/>
        <source>Connect the camera</source>
        <translation>Připojit kameru</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="669"/>
        <location filename="../ui/frmVistalControl.cpp" line="670"/>
        <location filename="../ui/frmVistalControl.cpp" line="700"/>
        <source>Live image</source>
        <translation>Živý obraz</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="671"/>
        <source>Refresh</source>
        <translation>Obnovit</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="672"/>
        <source>Refresh the live image</source>
        <translation>Obnovit živý obraz</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="673"/>
        <source>Erase</source>
        <translation>Smazat</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="674"/>
        <source>Erase the memory card</source>
        <translation>Smazat paměťovou kartu</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="675"/>
        <location filename="../ui/frmVistalControl.cpp" line="676"/>
        <source>Settings</source>
        <translation>Nastavení</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="677"/>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="677"/>
        <source>Microscope</source>
        <translation>Mikroskop</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="678"/>
        <source>Custom</source>
        <translation>Vlastní</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="679"/>
        <source>Select the Standard profile</source>
        <translation>Vybrat profil Standard</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="680"/>
        <source>Select the Microscope profile</source>
        <translation>Vybrat profil Mikroskop</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="680"/>
        <source>Select the Macro profile</source>
        <translation>Vybrat profil Makro</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="681"/>
        <source>Select the Custom profile</source>
        <translation>Vybrat profil Vlastní</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="686"/>
        <location filename="../ui/frmVistalControl.cpp" line="688"/>
        <location filename="../ui/frmVistalControl.cpp" line="695"/>
        <source>Capture</source>
        <translation>Nasnímat</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="687"/>
        <location filename="../ui/frmVistalControl.cpp" line="696"/>
        <source>Capture a picture</source>
        <translation>Nasnímat obrázek</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="689"/>
        <location filename="../ui/frmVistalControl.cpp" line="697"/>
        <source>Full screen</source>
        <translation>Celá obrazovka</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="690"/>
        <location filename="../ui/frmVistalControl.cpp" line="691"/>
        <source>Autofocus</source>
        <translation>Automatické ostření</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="692"/>
        <source>Find the sharpest focus from the live video</source>
        <translation>Najít nejostřejší zaostření podle živého videa</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="693"/>
        <location filename="../ui/frmVistalControl.cpp" line="1084"/>
        <source>Show live image in fullscreen</source>
        <translation>Zvětšit obraz na celou obrazovku</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="694"/>
        <source>Profiles:</source>
        <translation>Profily:</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="698"/>
        <source>No live video</source>
        <translation>Žádný živý obraz</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="702"/>
        <source>Quality</source>
        <translation>Kvalita</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="703"/>
        <source>Sensitivity</source>
        <translation>Citlivost</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="704"/>
        <source>White balance</source>
        <translation>Vyvážení bílé barvy</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="705"/>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="706"/>
        <source>Flash mode</source>
        <translation>Režim blesku</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="707"/>
        <source>Focus mode</source>
        <translation>Režim ostření</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="708"/>
        <source>Focus</source>
        <translation>Zaostření</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="709"/>
        <source>Exposure metering</source>
        <translation>Měření expozice</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="710"/>
        <source>Exposure correction</source>
        <translation>Korekce expozice</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="711"/>
        <source>Shutter speed</source>
        <translation>Expoziční čas</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="712"/>
        <source>Aperture</source>
        <translation>Clona</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="858"/>
        <source>Downloading image %1</source>
        <translation>Stahování obrázku %1</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="920"/>
        <source>Waiting for the camera</source>
        <translation>Čekání na fotoaparát</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="1084"/>
        <source>Return from fullscreen</source>
        <translation>Zpět z celé obrazovky</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="1188"/>
        <source>The camera log could not be written to %1.</source>
        <translation>Záznam fotoaparátu nelze zapsat do %1.</translation>
    </message>
    <message>
        <location filename="../ui/frmVistalControl.cpp" line="699"/>
        <source>Picture</source>
        <translation>Snímek</translation>
    </message>
    <message>
        <location filename="../AutofocusSequence.h" line="24"/>
        <source>Focusing (Esc cancels)</source>
        <translation>Ostření (Esc přeruší)</translation>
    </message>
    <message>
        <location filename="../ui/FocusSeriesRunner.cpp" line="27"/>
        <source>Fusing the focus series (Esc cancels)</source>
        <translation>Slučování série zaostření (Esc přeruší)</translation>
    </message>
    <message>
        <location filename="../ui/FocusSeriesRunner.cpp" line="29"/>
        <source>Measuring the depth of field (Esc cancels)</source>
        <translation>Měření hloubky ostrosti (Esc přeruší)</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmZoomCalibration</name>
    <message>
        <source>Calibrate every zoom</source>
        <translation>Kalibrace každého zoomu</translation>
    </message>
    <message>
        <source>&amp;Magnification at the widest zoom measured</source>
        <translation>&amp;Zvětšení při nejširším změřeném zoomu</translation>
    </message>
    <message>
        <source>&amp;Division of the scale</source>
        <translation>&amp;Dílek stupnice</translation>
    </message>
    <message>
        <source>&amp;Steps</source>
        <translation>&amp;Kroky</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Magnification</source>
        <translation>Zvětšení</translation>
    </message>
    <message>
        <source>µm per pixel</source>
        <translation>µm na bod</translation>
    </message>
    <message>
        <source>Spread</source>
        <translation>Rozptyl</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Výsledek</translation>
    </message>
    <message>
        <source>S&amp;tart</source>
        <translation>&amp;Spustit</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Calibration: %1</source>
        <translation>Kalibrace: %1</translation>
    </message>
    <message>
        <source>No calibration is chosen: choose or create one first.</source>
        <translation>Není vybrána žádná kalibrace: nejprve ji vyberte nebo vytvořte.</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Zavřít</translation>
    </message>
    <message>
        <source>Put the stage micrometer in view along the picture&apos;s width, focused, and start: each step zooms, captures and measures.</source>
        <translation>Umístěte objektivový mikrometr do záběru podél šířky obrazu, zaostřete a spusťte: každý krok nastaví zoom, nasnímá a změří.</translation>
    </message>
    <message>
        <source>Enter the magnification and the spacing of the scale&apos;s divisions as positive numbers.</source>
        <translation>Zadejte zvětšení a vzdálenost dílků stupnice jako kladná čísla.</translation>
    </message>
    <message>
        <source>Starting...</source>
        <translation>Spouštění...</translation>
    </message>
    <message>
        <source>Capturing and measuring...</source>
        <translation>Snímání a měření...</translation>
    </message>
    <message>
        <source>Step %1 of %2: zoom %3</source>
        <translation>Krok %1 z %2: zoom %3</translation>
    </message>
    <message>
        <source>%1 divisions measured</source>
        <translation>změřeno %1 dílků</translation>
    </message>
    <message>
        <source>Skipped: %1</source>
        <translation>Vynecháno: %1</translation>
    </message>
    <message>
        <source>Skipped: no picture came</source>
        <translation>Vynecháno: nepřišel žádný snímek</translation>
    </message>
    <message>
        <source>Not measured</source>
        <translation>Neměřeno</translation>
    </message>
    <message>
        <source>No step showed the scale: nothing to store. The zoom is back at %1.</source>
        <translation>Stupnice nebyla nalezena v žádném kroku: není co uložit. Zoom je zpět na %1.</translation>
    </message>
    <message>
        <source>%1 steps calibrated, %2 skipped. OK stores them in the calibration; the zoom is back at %3.</source>
        <translation>Zkalibrováno kroků: %1, vynecháno: %2. OK je uloží do kalibrace; zoom je zpět na %3.</translation>
    </message>
    <message>
        <source>Cancelled: nothing was stored. The zoom is back at %1.</source>
        <translation>Přerušeno: nic nebylo uloženo. Zoom je zpět na %1.</translation>
    </message>
    <message>
        <source>The camera is not connected: connect it in the camera panel first.</source>
        <translation>Fotoaparát není připojen: nejprve jej připojte v ovládacím panelu.</translation>
    </message>
    <message>
        <source>The camera stopped the assistant: nothing was stored.</source>
        <translation>Fotoaparát průvodce zastavil: nic nebylo uloženo.</translation>
    </message>
    <message>
        <source>Cancelling after the step under way...</source>
        <translation>Přerušení po dokončení probíhajícího kroku...</translation>
    </message>
</context>
</TS>
